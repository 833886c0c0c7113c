// Converting without binding: a page reaches its output only whole, by one rename of
// its own temporary file beside it, at its turn. An older output is replaced or kept
// exactly as it was, never written into or removed; whatever the worker count, the
// outcome is the same.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include "JobTestSupport.h"
#include "app/StartChecks.h"
#include "tests/support/ChildRun.h"

using namespace tomelet;
using namespace tomelet::test;

namespace {

struct SRun {
  bool success = false;
  std::u16string lastError;
};

class JobPlacement : public ::testing::Test {
 protected:
  // A job converting to JPEG files through the stand-in converter.
  static SJobRequest Files(const CJobFixture& f, size_t workers) {
    SJobRequest r = f.Request(false, kConvertJpeg);
    r.workers = workers;
    r.backends = FakeBackends(std::make_shared<SFakeBookLog>());
    return r;
  }
  static SRun RunJob(const SJobRequest& r) {
    CRecorder rec;
    std::atomic<bool> stop{false};
    CConversionJob::Run(r, rec, stop);
    return {rec.success, rec.lastError};
  }
  // What the stand-in converter makes of a page's bytes.
  static std::string Converted(const std::string& bytes) { return "2 80 0 1280x960 1|" + bytes; }
  // Names in folder that begin with a dot (temporary files of pages or books).
  static std::vector<std::string> Hidden(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
      if (e.path().filename().string().front() == '.') names.push_back(e.path().filename());
    return names;
  }
  static unsigned Mode(const fs::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
  }
  static std::string Check(bool ok, const std::string& what) { return ok ? std::string() : what + "; "; }
};

}  // namespace

TEST_F(JobPlacement, AnOlderOutputThatMayNotBeWrittenStaysAsItWas) {
  for (size_t workers : {1, 8}) {
    CJobFixture f;
    SJobRequest r = Files(f, workers);
    r.pages = {f.Page("a.png", u"a.png", "new a"), f.Page("x.png", u"x.png", "new x"), f.Page("b.png", u"b.png", "new b")};
    WriteFile(f.dest() / "x.jpg", "older x");
    ASSERT_EQ(chmod((f.dest() / "x.jpg").c_str(), 0444), 0);
    const std::string answer = InChild([&] {
      if (!GiveUpFileOverride()) return std::string(kChildSkip);
      const SRun run = RunJob(r);
      return Check(!run.success, "succeeded") +
             Check(run.lastError == FormatText(kStatusSaveFailed, Utf16FromPath(f.dest() / "x.jpg")),
                   "error " + Utf16ToUtf8(run.lastError));
    });
    if (answer == kChildSkip) GTEST_SKIP() << answer;
    EXPECT_EQ(answer, "") << workers << " workers";
    EXPECT_EQ(ReadAll(f.dest() / "x.jpg"), "older x") << workers;
    EXPECT_EQ(Mode(f.dest() / "x.jpg"), 0444u);
    EXPECT_EQ(ReadAll(f.dest() / "a.jpg"), Converted("new a"));
    EXPECT_FALSE(fs::exists(f.dest() / "b.jpg"));  // a failed save ends the job
    EXPECT_EQ(Hidden(f.dest()), std::vector<std::string>{}) << workers;
  }
}

TEST_F(JobPlacement, AFullDestinationKeepsTheOlderOutput) {
  for (size_t workers : {1, 8}) {
    CJobFixture f;
    SJobRequest r = Files(f, workers);
    r.pages = {f.Page("x.png", u"x.png", std::string(1 << 20, 'x')), f.Page("y.png", u"y.png", "small")};
    const std::string answer = InChild([&] {
      if (!OwnMountNamespace() || !MountSmallDisk(f.dest(), 256 << 10)) return std::string(kChildSkip);
      WriteFile(f.dest() / "x.jpg", "older x");
      const SRun run = RunJob(r);
      return Check(!run.success, "succeeded") +
             Check(run.lastError == FormatText(kStatusSaveFailed, Utf16FromPath(f.dest() / "x.jpg")),
                   "error " + Utf16ToUtf8(run.lastError)) +
             Check(ReadAll(f.dest() / "x.jpg") == "older x", "older x changed") +
             Check(!fs::exists(f.dest() / "y.jpg"), "y written") + Check(Hidden(f.dest()).empty(), "hidden files left");
    });
    if (answer == kChildSkip) GTEST_SKIP() << answer;
    EXPECT_EQ(answer, "") << workers << " workers";
  }
}

// The temporary folder is no place for pages that have a destination: converting
// without binding succeeds alike with one worker and with eight when it has no room.
TEST_F(JobPlacement, ASmallTemporaryFolderChangesNothing) {
  CJobFixture f;
  std::vector<SFileInfo> pages;
  for (int i = 0; i < 12; ++i)
    pages.push_back(f.Page("p" + std::to_string(i) + ".png", Utf8ToUtf16("p" + std::to_string(i) + ".png"),
                           std::string(630 << 10, static_cast<char>('a' + i))));
  const std::string answer = InChild([&] {
    if (!OwnMountNamespace() || !MountSmallDisk(f.work(), 3 << 20)) return std::string(kChildSkip);
    std::string wrong;
    for (size_t workers : {1, 8}) {
      fs::remove_all(f.dest());
      fs::create_directories(f.dest());
      SJobRequest r = Files(f, workers);
      r.pages = pages;
      const SRun run = RunJob(r);
      const std::string with = " with " + std::to_string(workers) + " workers";
      wrong += Check(run.success, "failed" + with + ": " + Utf16ToUtf8(run.lastError));
      for (size_t i = 0; i < pages.size(); ++i)
        wrong += Check(ReadAll(f.dest() / ("p" + std::to_string(i) + ".jpg")) == Converted(ReadAll(pages[i].sPath)),
                       "page " + std::to_string(i) + with);
    }
    return wrong;
  });
  if (answer == kChildSkip) GTEST_SKIP() << answer;
  EXPECT_EQ(answer, "");
}

TEST_F(JobPlacement, AReplacedOutputKeepsItsPermissions) {
  for (size_t workers : {1, 8}) {
    CJobFixture f;
    SJobRequest r = Files(f, workers);
    r.pages = {f.Page("x.png", u"x.png", "new x"), f.Page("y.png", u"y.png", "new y")};
    WriteFile(f.dest() / "x.jpg", "older x");
    ASSERT_EQ(chmod((f.dest() / "x.jpg").c_str(), 0600), 0);
    ASSERT_TRUE(RunJob(r).success);
    EXPECT_EQ(ReadAll(f.dest() / "x.jpg"), Converted("new x"));
    EXPECT_EQ(Mode(f.dest() / "x.jpg"), 0600u) << workers;
    // A new output gets what any new file of this user gets.
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(Mode(f.dest() / "y.jpg"), 0644u & ~mask);
  }
}

TEST_F(JobPlacement, ALinkAtAnOutputIsReplacedAndItsTargetLeftAlone) {
  for (size_t workers : {1, 8}) {
    CJobFixture f;
    SJobRequest r = Files(f, workers);
    r.pages = {f.Page("x.png", u"x.png", "new x"), f.Page("y.png", u"y.png", "new y")};
    const fs::path outside = f.tmp.path() / "outside.jpg", nowhere = f.tmp.path() / "nowhere.jpg";
    WriteFile(outside, "outside");
    fs::create_symlink(nowhere, f.dest() / "x.jpg");  // leads nowhere
    fs::create_symlink(outside, f.dest() / "y.jpg");
    ASSERT_TRUE(RunJob(r).success);
    for (const char* name : {"x.jpg", "y.jpg"}) {
      EXPECT_EQ(fs::symlink_status(f.dest() / name).type(), fs::file_type::regular) << name << " " << workers;
      EXPECT_EQ(ReadAll(f.dest() / name), Converted(std::string("new ") + name[0])) << name;
    }
    EXPECT_EQ(ReadAll(outside), "outside");
    EXPECT_FALSE(fs::exists(nowhere));
  }
}

// Pages read from an earlier page's output. Through its path (or a link to it) a page
// reads what the earlier page placed there; through a second name of the older file
// (a hard link) it reads that file, which the placement never writes into.
TEST_F(JobPlacement, OtherNamesOfAnEarlierOutputReadTheSameWithEveryWorkerCount) {
  for (size_t workers : {1, 8}) {
    for (int round = 0; round < 3; ++round) {
      CJobFixture f;
      SJobRequest r = Files(f, workers);
      WriteFile(f.dest() / "x.jpg", "older x");
      fs::create_hard_link(f.dest() / "x.jpg", f.dest() / "alias.jpg");
      fs::create_symlink("x.jpg", f.dest() / "link.png");
      r.pages = {f.Page("x.png", u"x.png", "sleep 20|new x")};
      for (auto [source, name] : {std::pair{"alias.jpg", u"z.png"}, {"link.png", u"w.png"}, {"x.jpg", u"v.png"}}) {
        SFileInfo page;
        page.sPath = f.dest() / source;
        page.sName = name;
        r.pages.push_back(page);
      }
      ASSERT_TRUE(RunJob(r).success);
      const std::string placed = Converted("sleep 20|new x");
      EXPECT_EQ(ReadAll(f.dest() / "x.jpg"), placed);
      EXPECT_EQ(ReadAll(f.dest() / "alias.jpg"), "older x") << workers;
      EXPECT_EQ(ReadAll(f.dest() / "z.jpg"), Converted("older x")) << workers;
      EXPECT_EQ(ReadAll(f.dest() / "w.jpg"), Converted(placed)) << workers;
      EXPECT_EQ(ReadAll(f.dest() / "v.jpg"), Converted(placed)) << workers;
    }
  }
}

namespace {

// Cuts the output of the page whose bytes are killAt halfway and kills the process.
class CKillingConverter : public CFakeConverter {
 public:
  explicit CKillingConverter(std::string killAt) : killAt_(std::move(killAt)) {}
  PageOutcome Convert(const fs::path& source, const fs::path& output, const SConvertParams& p) override {
    if (ReadAll(source) == killAt_) {
      {
        std::ofstream out(output, std::ios::binary);
        out << "2 80 0 12";
      }
      raise(SIGKILL);
    }
    return CFakeConverter::Convert(source, output, p);
  }

 private:
  std::string killAt_;
};

}  // namespace

// Killed at each page's turn, inside each page's writing, and from outside at moments
// spread over the run: every output is its older file or the whole new page, and the
// next job into the folder removes the killed run's temporary files.
TEST_F(JobPlacement, AKilledRunLeavesWholeFilesAndTheNextJobItsLeftovers) {
  constexpr int kPages = 8;
  enum class Kill { AtTurn, InWriting, FromOutside };
  struct SMoment {
    Kill kill;
    int at;  // the page (1-based), or the milliseconds after the start
  };
  std::vector<SMoment> moments;
  for (int at = 1; at <= kPages; ++at) moments.push_back({Kill::AtTurn, at}), moments.push_back({Kill::InWriting, at});
  for (int ms = 0; ms <= 120; ms += 8) moments.push_back({Kill::FromOutside, ms});
  for (const SMoment& m : moments) {
    const std::string when = (m.kill == Kill::AtTurn ? "at the turn of page " : m.kill == Kill::InWriting ? "writing page " : "after ms ") +
                             std::to_string(m.at);
    CJobFixture f;
    SJobRequest r = Files(f, 4);
    for (int i = 1; i <= kPages; ++i) {
      const std::string n = std::to_string(i);
      // Later pages are done first; pages killed from outside are large, so that
      // moments fall inside their writing and placing.
      const std::string bytes = m.kill == Kill::FromOutside ? std::string(8 << 20, static_cast<char>('0' + i))
                                                            : "sleep " + std::to_string((kPages - i) * 2) + "|" + n;
      r.pages.push_back(f.Page(n + ".png", Utf8ToUtf16(n + ".png"), bytes));
      if (i % 2) WriteFile(f.dest() / (n + ".jpg"), "older " + n);
    }
    const std::string killAt = m.kill == Kill::InWriting ? ReadAll(r.pages[m.at - 1].sPath) : std::string();
    r.backends = [killAt] {
      SJobBackends b;
      b.converter = killAt.empty() ? std::make_unique<CFakeConverter>() : std::make_unique<CKillingConverter>(killAt);
      return b;
    };
    const pid_t child = fork();
    if (child == 0) {
      CRecorder rec;
      const std::u16string mark = Utf8ToUtf16("[" + std::to_string(m.at) + "/");
      rec.onText = [&](const std::u16string& t) {
        if (m.kill == Kill::AtTurn && t.find(mark) != std::u16string::npos) raise(SIGKILL);
      };
      std::atomic<bool> stop{false};
      CConversionJob::Run(r, rec, stop);
      _exit(3);
    }
    if (m.kill == Kill::FromOutside) {
      std::this_thread::sleep_for(std::chrono::milliseconds(m.at));
      kill(child, SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    if (m.kill != Kill::FromOutside) {
      ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << when;
    }
    for (int i = 1; i <= kPages; ++i) {
      const std::string n = std::to_string(i), output = ReadAll(f.dest() / (n + ".jpg"));
      const bool older = i % 2 ? output == "older " + n : !fs::exists(f.dest() / (n + ".jpg"));
      EXPECT_TRUE(older || output == Converted(ReadAll(r.pages[i - 1].sPath)))
          << "page " << i << " killed " << when << ": " << output.size() << " bytes";
    }
    SJobRequest next = Files(f, 4);
    next.pages = {f.Page("next.png", u"next.png", "next")};
    ASSERT_TRUE(RunJob(next).success);
    EXPECT_EQ(Hidden(f.dest()), std::vector<std::string>{}) << when;
  }
}
