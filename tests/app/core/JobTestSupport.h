#pragma once
// Shared pieces of the job tests: a recorder of the reporting calls, a scratch
// folder, and stand-in libraries that reach failures real files cannot.

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "app/ConversionJob.h"
#include "app/TempFolders.h"
#include "platform/Path.h"
#include "platform/Text.h"

namespace tomelet::test {

namespace fs = std::filesystem;

class CRecorder : public IJobReporter {
 public:
  void SetStatusText(const std::u16string& text) override {
    std::lock_guard lock(mutex_);
    texts.push_back(text);
    if (onText) onText(text);
  }
  void SetControlsEnabled(bool enabled) override {
    std::lock_guard lock(mutex_);
    controls.push_back(enabled);
  }
  void Finished(const SJobOutcome& outcome) override {
    std::lock_guard lock(mutex_);
    ++finishedCalls;
    success = outcome.success;
    lastError = outcome.lastError;
    this->outcome = outcome;
  }
  void Reset() {
    std::lock_guard lock(mutex_);
    texts.clear();
    controls.clear();
    finishedCalls = 0;
    success = false;
    lastError.clear();
    outcome = SJobOutcome();
    onText = nullptr;
  }
  bool Saw(const std::u16string& text) const {
    for (const auto& t : texts)
      if (t == text) return true;
    return false;
  }

  std::vector<std::u16string> texts;
  std::vector<bool> controls;
  int finishedCalls = 0;
  bool success = false;
  std::u16string lastError;
  SJobOutcome outcome;
  std::function<void(const std::u16string&)> onText;

 private:
  std::mutex mutex_;
};

// A scratch folder with an input, a destination and a private work folder.
class CJobFixture {
 public:
  CJobFixture() {
    tmp.Create("tomelet-test-");
    fs::create_directories(in());
    fs::create_directories(dest());
    fs::create_directories(work());
  }
  fs::path in() const { return tmp.path() / "in"; }
  fs::path dest() const { return tmp.path() / "dest"; }
  fs::path work() const { return tmp.path() / "work"; }
  SFileInfo Page(const std::string& file, const std::u16string& name, const std::string& bytes) {
    WriteFile(in() / file, bytes);
    SFileInfo page;
    page.sPath = in() / file;
    page.sName = name;
    page.nSize = static_cast<int64_t>(bytes.size());
    return page;
  }
  SJobRequest Request(bool binding, int mode) const {
    SJobRequest r;
    r.settings.bArchiveZBK = binding;
    r.settings.nImageConvert = mode;
    r.settings.sDestPathName = Utf16FromPath(dest()) + u"/";
    r.target = dest() / "book.zbk";
    r.destFolder = dest();
    r.workRoot = work();
    return r;
  }
  CPrivateTempFolder tmp;
};

}  // namespace tomelet::test

namespace tomelet::test {

// What the stand-in book saw; shared with the test after the job has ended.
struct SFakeBookLog {
  SBookSetup setup;
  int begins = 0;
  std::vector<std::u16string> refused;  // pages whose file could not be opened
  uint64_t plannedSizeOverride = 0;     // reported instead of the real size when set
  bool failWrite = false;
};

// Keeps page paths and names; at Commit reads the files (they must still be there)
// and writes "name\0size\0bytes" records into a temporary file, then renames it.
class CFakeBook : public IBookBuilder {
 public:
  explicit CFakeBook(std::shared_ptr<SFakeBookLog> log) : log_(std::move(log)) {}
  ~CFakeBook() override { Rollback(); }
  bool Open(const fs::path& target) override {
    target_ = target;
    temp_ = target;
    temp_ += ".part";
    std::ofstream out(temp_, std::ios::binary);
    if (!out) temp_.clear();
    return !temp_.empty();
  }
  void Rollback() override {
    std::error_code ec;
    if (!temp_.empty()) fs::remove(temp_, ec);
    temp_.clear();
  }
  bool Begin(const SBookSetup& setup) override {
    log_->setup = setup;
    ++log_->begins;
    return true;
  }
  bool AddPage(const fs::path& file, std::u16string_view name) override {
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) {
      log_->refused.emplace_back(name);
      return false;
    }
    pages_.emplace_back(file, std::u16string(name));
    return true;
  }
  uint64_t PlannedSize() const override {
    if (log_->plannedSizeOverride) return log_->plannedSizeOverride;
    uint64_t size = 0;
    for (auto& [file, name] : pages_) size += fs::file_size(file);
    return size;
  }
  bool Commit() override {
    std::string bytes;
    for (auto& [file, name] : pages_) {
      if (!fs::exists(file)) return false;
      std::string data = ReadAll(file);
      bytes += Utf16ToUtf8(name) + '\0' + std::to_string(data.size()) + '\0' + data;
    }
    if (log_->failWrite) {
      WriteFile(temp_, bytes.substr(0, bytes.size() / 2));
      Rollback();
      return false;
    }
    WriteFile(temp_, bytes);
    fs::rename(temp_, target_);
    temp_.clear();
    return true;
  }

 private:
  std::shared_ptr<SFakeBookLog> log_;
  std::vector<std::pair<fs::path, std::u16string>> pages_;
  fs::path target_, temp_;
};

inline std::vector<std::pair<std::u16string, std::string>> ReadFakeBook(const fs::path& path) {
  std::string bytes = ReadAll(path);
  std::vector<std::pair<std::u16string, std::string>> pages;
  size_t pos = 0;
  while (pos < bytes.size()) {
    size_t a = bytes.find('\0', pos), b = bytes.find('\0', a + 1);
    size_t size = std::stoul(bytes.substr(a + 1, b - a - 1));
    pages.emplace_back(Utf8ToUtf16(bytes.substr(pos, a - pos)), bytes.substr(b + 1, size));
    pos = b + 1 + size;
  }
  return pages;
}

// Writes "mode quality resize WxH filter|" + the source bytes. Sources holding
// "unreadable" fail to open, "unsavable" fail to save, "throws" throw out of Convert
// (not for lack of memory, which ends the job: JobMemoryTest.cpp).
class CFakeConverter : public IPageConverter {
 public:
  PageOutcome Convert(const fs::path& source, const fs::path& output, const SConvertParams& p) override {
    std::error_code ec;
    if (!fs::is_regular_file(source, ec)) return PageOutcome::OpenFailed;
    std::string data = ReadAll(source);
    // "sleep N|...": the page takes N ms, so that pages end out of their order.
    if (data.rfind("sleep ", 0) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(data.c_str() + 6)));
    if (data.find("unreadable") != std::string::npos) return PageOutcome::OpenFailed;
    if (data.find("unsavable") != std::string::npos) return PageOutcome::SaveFailed;
    if (data.find("throws") != std::string::npos) throw std::runtime_error("throws");
    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    if (!out) return PageOutcome::SaveFailed;
    out << p.mode << ' ' << p.quality << ' ' << p.resize << ' ' << p.boxWidth << 'x' << p.boxHeight << ' ' << p.filter
        << '|' << data;
    // A full disk may show only when the last bytes go out.
    out.close();
    return out ? PageOutcome::Done : PageOutcome::SaveFailed;
  }
};

inline std::function<SJobBackends()> FakeBackends(std::shared_ptr<SFakeBookLog> log) {
  return [log] {
    SJobBackends b;
    b.book = std::make_unique<CFakeBook>(log);
    b.converter = std::make_unique<CFakeConverter>();
    return b;
  };
}

}  // namespace tomelet::test
