#pragma once
// Helpers shared by the container tests: a scratch folder, in-memory streams (one
// that fails on demand), and the independent book reader (read_zbk.py).

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <sys/wait.h>

#include "container/VornIO.h"

namespace vorntest {

inline std::filesystem::path MakeScratchDir() {
  char tmpl[] = "/tmp/tomelet-container-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) return {};
  return tmpl;
}

// A fixture with a fresh scratch folder, removed after the test.
class ScratchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = MakeScratchDir();
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path dir_;
};

inline void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<uint8_t> ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline uint32_t U32At(const std::vector<uint8_t>& b, size_t off) {
  return static_cast<uint32_t>(b[off]) | static_cast<uint32_t>(b[off + 1]) << 8 |
         static_cast<uint32_t>(b[off + 2]) << 16 | static_cast<uint32_t>(b[off + 3]) << 24;
}

// A stream for writing into memory. Writes fail once they would pass failAt (the
// bytes up to it are kept, as a full disk keeps them); seeks fail when failSeeks.
class MemoryOut : public IVornIO {
 public:
  std::vector<uint8_t> bytes;
  int64_t pos = 0;
  int64_t failAt = INT64_MAX;
  bool failSeeks = false;

  bool Read(void*, uint32_t) override { return false; }
  bool Write(const void* data, uint32_t count) override {
    int64_t room = failAt - pos;
    uint32_t n = room < static_cast<int64_t>(count) ? static_cast<uint32_t>(std::max<int64_t>(room, 0)) : count;
    if (bytes.size() < static_cast<size_t>(pos + n)) bytes.resize(static_cast<size_t>(pos + n));
    if (n > 0) std::memcpy(bytes.data() + pos, data, n);
    pos += n;
    return n == count;
  }
  int64_t Seek(int64_t offset, int origin) override {
    if (failSeeks) return -1;
    pos = origin == 0 ? offset : origin == 1 ? pos + offset : static_cast<int64_t>(bytes.size()) - offset;
    return pos;
  }
  int64_t Tell() override { return pos; }
  int64_t GetSize() override { return static_cast<int64_t>(bytes.size()); }
  bool Reserve(uint32_t) override { return true; }
  bool Close() override { return true; }
  bool IsEOF() override { return pos == static_cast<int64_t>(bytes.size()); }
  bool SetFileTime(int64_t) override { return false; }
};

// A page stream of any size without a file behind it: the path "fake:<size>" gives
// a stream of that many bytes, byte k being k mod 251.
class FakePage : public IVornIO {
 public:
  explicit FakePage(int64_t size) : size_(size) {}
  static std::unique_ptr<IVornIO> Create(const std::filesystem::path& path, bool write) {
    std::string s = path.string();
    if (write || s.rfind("fake:", 0) != 0) return nullptr;
    return std::make_unique<FakePage>(std::stoll(s.substr(5)));
  }
  bool Read(void* buffer, uint32_t count) override {
    if (pos_ + count > size_) return false;
    auto* p = static_cast<uint8_t*>(buffer);
    for (uint32_t i = 0; i < count; ++i) p[i] = static_cast<uint8_t>((pos_ + i) % 251);
    pos_ += count;
    return true;
  }
  bool Write(const void*, uint32_t) override { return false; }
  int64_t Seek(int64_t offset, int) override { return pos_ = offset; }
  int64_t Tell() override { return pos_; }
  int64_t GetSize() override { return size_; }
  bool Reserve(uint32_t) override { return true; }
  bool Close() override { return true; }
  bool IsEOF() override { return pos_ == size_; }
  bool SetFileTime(int64_t) override { return false; }

 private:
  int64_t size_;
  int64_t pos_ = 0;
};

struct ReaderResult {
  int status = -1;
  std::string output;  // the JSON summary, or the fault
};

// Runs the independent reader on a book; manifest lines are "name<TAB>path".
inline ReaderResult ReadBookWithScript(const std::filesystem::path& book,
                                       const std::vector<std::pair<std::string, std::filesystem::path>>& pages,
                                       bool withManifest = true) {
  std::string cmd = std::string("python3 '") + TOMELET_SOURCE_DIR + "/tests/container/read_zbk.py' '" +
                    book.string() + "'";
  if (withManifest) {
    std::filesystem::path manifest = book.string() + ".manifest";
    std::ofstream m(manifest);
    for (const auto& [name, path] : pages) m << name << '\t' << path.string() << '\n';
    m.close();
    cmd += " '" + manifest.string() + "'";
  }
  cmd += " 2>&1";
  ReaderResult r;
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
  int rc = pclose(p);
  r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return r;
}

}  // namespace vorntest

namespace vorntest {

// The integers of a list in the reader's JSON summary, e.g. "pos": [240, 256].
inline std::vector<uint64_t> JsonList(const std::string& json, const std::string& key) {
  std::vector<uint64_t> values;
  size_t at = json.find("\"" + key + "\": [");
  if (at == std::string::npos) return values;
  at = json.find('[', at) + 1;
  size_t end = json.find(']', at);
  std::string body = json.substr(at, end - at);
  size_t pos = 0;
  while (pos < body.size()) {
    size_t next = body.find(',', pos);
    if (next == std::string::npos) next = body.size();
    values.push_back(std::stoull(body.substr(pos, next - pos)));
    pos = next + 1;
  }
  return values;
}

struct RecordBytes {
  uint32_t pos = 0, size = 0, crc = 0;
};

// The page records as they stand in a book's bytes, found by walking root -> HEAD
// -> LIST with the attribute counts of their headers (valid in a book cut off in
// its first pass too, as long as it is not scrambled).
inline std::vector<RecordBytes> ListRecords(const std::vector<uint8_t>& b) {
  std::vector<RecordBytes> records;
  const size_t head = 16 + U32At(b, 4);
  const size_t list = head + 16 + U32At(b, head + 4);
  const size_t end = list + 16 + U32At(b, list + 8);
  for (size_t rec = list + 16; rec + 16 <= end && rec + 16 <= b.size();) {
    RecordBytes r;
    const size_t attrEnd = rec + 16 + U32At(b, rec + 4);
    for (size_t a = rec + 16; a + 8 <= attrEnd;) {
      const uint32_t key = U32At(b, a), n = U32At(b, a + 4);
      if (key == U32At({'P', 'O', 'S', '4'}, 0)) r.pos = U32At(b, a + 8);
      if (key == U32At({'S', 'I', 'Z', 'E'}, 0)) r.size = U32At(b, a + 8);
      if (key == U32At({'C', 'R', 'C', '3'}, 0)) r.crc = U32At(b, a + 8);
      a += 8 + n;
    }
    records.push_back(r);
    rec = attrEnd;
  }
  return records;
}

}  // namespace vorntest
