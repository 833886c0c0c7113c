// Memory that runs out on a job's threads ends the job as failed, never the program:
// an earlier book stays byte for byte, nothing of the job is left, and whoever started
// it hears that it ended. Allocations are made to fail through this program's own
// operator new (JobMemoryShortage.h), on the job's thread only, at every allocation in
// turn.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <new>

#include "JobMemoryShortage.h"
#include "JobTestSupport.h"
#include "ZbkReader.h"
#include "app/StartChecks.h"

using namespace tomelet;
using namespace tomelet::test;

namespace {

// The reporting calls, each heard whole or not at all (as the dialog's queued calls
// are): memory may run out inside them too.
class CJobLog : public IJobReporter {
 public:
  void SetStatusText(const std::u16string& text) override {
    if (failText && text == failText) throw std::bad_alloc();
    std::lock_guard lock(mutex_);
    texts.push_back(text);
  }
  void SetControlsEnabled(bool) override {}
  void Finished(const SJobOutcome& outcome) override {
    SJobOutcome copy = outcome;
    std::lock_guard lock(mutex_);
    ++finishedCalls;
    this->outcome = std::move(copy);
  }

  void Reset() {
    failText = nullptr;
    texts.clear();
    finishedCalls = 0;
    outcome = SJobOutcome();
  }

  const char16_t* failText = nullptr;  // a text whose report runs out of memory
  std::vector<std::u16string> texts;
  int finishedCalls = 0;
  SJobOutcome outcome;

 private:
  std::mutex mutex_;
};

// The stand-in book, running out of memory in the step named.
class CShortBook : public CFakeBook {
 public:
  CShortBook(std::shared_ptr<SFakeBookLog> log, std::string where) : CFakeBook(std::move(log)), where_(std::move(where)) {}
  bool Begin(const SBookSetup& setup) override {
    if (where_ == "Begin") throw std::bad_alloc();
    return CFakeBook::Begin(setup);
  }
  bool AddPage(const fs::path& file, std::u16string_view name) override {
    if (where_ == "AddPage" && ++added_ == 2) throw std::bad_alloc();
    return CFakeBook::AddPage(file, name);
  }
  bool Commit() override {
    if (where_ == "Commit") throw std::bad_alloc();
    return CFakeBook::Commit();
  }

 private:
  std::string where_;
  int added_ = 0;
};

// The stand-in converter; a page holding "nomemory" runs out of memory in it every time.
class CShortConverter : public CFakeConverter {
 public:
  PageOutcome Convert(const fs::path& source, const fs::path& output, const SConvertParams& p) override {
    if (ReadAll(source).find("nomemory") != std::string::npos) throw std::bad_alloc();
    return CFakeConverter::Convert(source, output, p);
  }
};

class JobMemory : public ::testing::Test, public CJobFixture {
 protected:
  // Runs the job on a job thread of its own, as the dialog does: an exception that
  // left it would end this program.
  bool RunJob(const SJobRequest& r) {
    CConversionJob job(log);
    if (!job.Start(r)) return false;
    job.Wait();
    return job.Succeeded();
  }
  // A job of its own: the log cleared, the destination holding only the earlier book
  // and the work folder empty.
  SJobRequest NextJob(bool binding, int mode, size_t workers) {
    log.Reset();
    for (const fs::path& folder : {dest(), work()}) {
      fs::remove_all(folder);
      fs::create_directories(folder);
    }
    WriteFile(dest() / "book.zbk", earlier);
    SJobRequest r = Request(binding, mode);
    r.workers = workers;
    return r;
  }
  // Whatever is in the folder and below it, but the files named.
  std::vector<std::string> Left(const fs::path& folder, std::initializer_list<std::string> expected = {}) {
    std::vector<std::string> left;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
      const std::string name = fs::relative(e.path(), folder).string();
      if (std::find(expected.begin(), expected.end(), name) == expected.end()) left.push_back(name);
    }
    return left;
  }

  CJobLog log;
  const std::string earlier = "the earlier book";
};

}  // namespace

// Each step of the job where memory may run out, in a book of three pages (or three
// converted pages): the job fails with its text, kept as its last error; an earlier book
// stays; no temporary file, staged page or job folder is left.
TEST_F(JobMemory, MemoryThatRunsOutInAStepFailsTheJobAndLeavesNothing) {
  struct SCase {
    const char* where;  // the step that runs out of memory
    bool binding;
    int mode;
    size_t workers;
  };
  const SCase cases[] = {
      {"Begin", true, kConvertJpeg, 2},           {"AddPage", true, kConvertJpeg, 2},
      {"AddPage", true, kConvertNone, 0},         {"Commit", true, kConvertJpegXR, 2},
      {"Convert", true, kConvertJpeg, 2},         {"Convert", true, kConvertJpeg, 0},
      {"Convert", false, kConvertJpeg, 2},        {"Convert", false, kConvertJpegXR, 1},
      {"page text", true, kConvertJpeg, 2},       {"page text", false, kConvertJpeg, 2},
  };
  for (const SCase& c : cases) {
    const std::string what = std::string(c.where) + (c.binding ? " binding" : " converting") + " mode " +
                             std::to_string(c.mode) + ", " + std::to_string(c.workers) + " workers";
    SJobRequest r = NextJob(c.binding, c.mode, c.workers);
    const std::string where = c.where;
    r.pages = {Page("1", u"1.jpg", "one"), Page("2", u"2.jpg", where == "Convert" ? "nomemory" : "two"),
               Page("3", u"3.jpg", "three")};
    if (where == "page text") log.failText = u"영상 변환: 2.jpg [2/3]";
    auto bookLog = std::make_shared<SFakeBookLog>();
    r.backends = [bookLog, where] {
      SJobBackends b;
      b.book = std::make_unique<CShortBook>(bookLog, where);
      b.converter = std::make_unique<CShortConverter>();
      return b;
    };
    EXPECT_FALSE(RunJob(r)) << what;
    EXPECT_EQ(log.finishedCalls, 1) << what;
    EXPECT_FALSE(log.outcome.success) << what;
    EXPECT_EQ(log.outcome.lastError, kStatusOutOfMemory) << what;
    EXPECT_FALSE(log.outcome.stoppedWithoutPages) << what;
    ASSERT_FALSE(log.texts.empty()) << what;
    EXPECT_EQ(log.texts.back(), kStatusOutOfMemory) << what;
    EXPECT_EQ(ReadAll(dest() / "book.zbk"), earlier) << what;
    // Converting alone, the page before stays in place, as after a failed save.
    const char* placed = c.mode == kConvertJpeg ? "1.jpg" : "1.hdp";
    EXPECT_EQ(Left(dest(), {"book.zbk", c.binding ? "" : placed}), std::vector<std::string>{}) << what;
    EXPECT_EQ(Left(work()), std::vector<std::string>{}) << what;
    if (!c.binding) {
      EXPECT_TRUE(fs::exists(dest() / placed)) << what;
    }
  }
}

// A page that ran out of memory while pages after it converted beside it converts
// again alone, after the pages before it, as a failed save does; it fails the job only
// when it runs out alone too.
TEST_F(JobMemory, APageThatRanOutBesideOthersConvertsAgainAlone) {
  // Runs out of memory on its first conversion only.
  class CShortOnce : public CFakeConverter {
   public:
    PageOutcome Convert(const fs::path& source, const fs::path& output, const SConvertParams& p) override {
      if (ReadAll(source) == "two" && !ranOut_.exchange(true)) throw std::bad_alloc();
      return CFakeConverter::Convert(source, output, p);
    }

   private:
    std::atomic<bool> ranOut_{false};
  };
  for (bool binding : {true, false}) {
    SJobRequest r = NextJob(binding, kConvertJpeg, 2);
    r.pages = {Page("1", u"1.jpg", "one"), Page("2", u"2.jpg", "two"), Page("3", u"3.jpg", "three")};
    auto bookLog = std::make_shared<SFakeBookLog>();
    r.backends = [bookLog] {
      SJobBackends b;
      b.book = std::make_unique<CFakeBook>(bookLog);
      b.converter = std::make_unique<CShortOnce>();
      return b;
    };
    EXPECT_TRUE(RunJob(r)) << binding << " " << Utf16ToUtf8(log.outcome.lastError);
    EXPECT_EQ(log.outcome.pagesLeftOut, 0u) << binding;
    if (binding) {
      std::vector<std::u16string> names;
      for (auto& [name, bytes] : ReadFakeBook(dest() / "book.zbk")) names.push_back(name);
      EXPECT_EQ(names, (std::vector<std::u16string>{u"1.jpg", u"2.jpg", u"3.jpg"}));
    } else {
      EXPECT_EQ(Left(dest(), {"book.zbk", "1.jpg", "2.jpg", "3.jpg"}), std::vector<std::string>{});
      EXPECT_TRUE(fs::exists(dest() / "2.jpg"));
    }
  }
}

// Every allocation of the job's thread in turn fails, in jobs that bind through the
// real book writer and that convert alone, with the pages converted on that thread or
// beside it: the job either ends as if nothing had happened, or fails and keeps the
// earlier book; it never leaves anything behind, and is always heard to end.
TEST_F(JobMemory, EveryAllocationOfTheJobsThreadMayFail) {
  struct SCase {
    bool binding;
    int mode;
    size_t workers;
  };
  for (const SCase& c : {SCase{true, kConvertJpeg, 0}, SCase{true, kConvertJpegXR, 2}, SCase{true, kConvertNone, 0},
                         SCase{false, kConvertJpeg, 0}, SCase{false, kConvertJpeg, 2}}) {
    const std::string what = std::string(c.binding ? "binding" : "converting") + " mode " + std::to_string(c.mode) +
                             ", " + std::to_string(c.workers) + " workers";
    long allocations = 0;
    for (long failAt = 0; failAt <= allocations; ++failAt) {
      const std::string at = what + ", allocation " + std::to_string(failAt);
      SJobRequest r = NextJob(c.binding, c.mode, c.workers);
      r.pages = {Page("1", u"1.jpg", "one"), Page("2", u"d\\2.jpg", "two"), Page("3", u"3.jpg", "three")};
      WriteFile(in() / "cover.jpg", "cover");
      r.settings.bInsertTitlePage = 1;
      r.settings.sTitlePageImage = Utf16FromPath(in() / "cover.jpg");
      tomelet::test::SShortage shortage;
      shortage.failAt = failAt;
      r.backends = [&shortage] {
        SJobBackends b = MakeDefaultBackends();
        b.converter = std::make_unique<CFakeConverter>();
        ArmShortage(&shortage);
        return b;
      };
      const bool success = RunJob(r);
      // The first run fails nothing and counts the allocations to fail in turn.
      if (failAt == 0) {
        allocations = shortage.seen;
        ASSERT_TRUE(success) << at;
        ASSERT_GT(allocations, 100) << at;
      }
      ASSERT_EQ(log.finishedCalls, 1) << at;
      EXPECT_EQ(log.outcome.success, success) << at;
      const char* ext = c.mode == kConvertJpegXR ? ".hdp" : ".jpg";
      if (c.binding) {
        const std::string book = ReadAll(dest() / "book.zbk");
        if (success) {
          CZbkReader reader;
          auto read = reader.Read(book);
          ASSERT_TRUE(read) << at << ": " << reader.error();
          EXPECT_EQ(read->pages.size(), 4u) << at;
        } else {
          EXPECT_EQ(book, earlier) << at;
        }
        EXPECT_EQ(Left(dest(), {"book.zbk"}), std::vector<std::string>{}) << at;
      } else {
        const std::string one = std::string("1") + ext, two = std::string("d/2") + ext, three = std::string("3") + ext;
        const std::vector<std::string> left = Left(dest(), {"book.zbk", "##first.hdp", one, "d", two, three});
        EXPECT_EQ(left, std::vector<std::string>{}) << at;
        if (success) {
          EXPECT_TRUE(fs::exists(dest() / three)) << at;
        }
      }
      if (!success) {
        EXPECT_EQ(log.outcome.lastError.substr(0, 5), u"[ERR]") << at;
      }
      EXPECT_EQ(Left(work()), std::vector<std::string>{}) << at;
      if (HasFailure()) return;
    }
  }
}
