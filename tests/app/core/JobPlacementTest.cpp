// Converting without binding: a page reaches its output only whole, by one rename of
// its own temporary file beside it, at its turn. An older output is replaced or kept
// exactly as it was, never written into or removed; whatever the worker count, the
// outcome is the same.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>

#include "JobTestSupport.h"
#include "app/StartChecks.h"
#include "tests/support/ChildRun.h"
#include "tests/support/NameHolders.h"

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

// An older output that this user may not write stays as it was: its own read-only
// file (root too, once it gives up its power over files), and another user's file in
// a folder open to all.
TEST_F(JobPlacement, AnOlderOutputThatMayNotBeWrittenStaysAsItWas) {
  for (bool otherUsers : {false, true}) {
    for (size_t workers : {1, 8}) {
      CJobFixture f;
      SJobRequest r = Files(f, workers);
      r.pages = {f.Page("a.png", u"a.png", "new a"), f.Page("x.png", u"x.png", "new x"),
                 f.Page("b.png", u"b.png", "new b")};
      WriteFile(f.dest() / "x.jpg", "older x");
      const unsigned older = otherUsers ? 0644 : 0444;
      ASSERT_EQ(chmod((f.dest() / "x.jpg").c_str(), older), 0);
      if (otherUsers) {
        for (const fs::path& folder : {f.tmp.path(), f.in()}) ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
        for (const fs::path& folder : {f.dest(), f.work()}) ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
      }
      const std::string answer = InChild([&] {
        if (otherUsers ? !BecomeOtherUser() : !GiveUpFileOverride()) return std::string(kChildSkip);
        const SRun run = RunJob(r);
        return Check(!run.success, "succeeded") +
               Check(run.lastError == FormatText(kStatusSaveFailed, Utf16FromPath(f.dest() / "x.jpg")),
                     "error " + Utf16ToUtf8(run.lastError));
      });
      if (answer == kChildSkip) {
        std::printf("skipped %s: %s\n", otherUsers ? "another user's output" : "a read-only output", answer.c_str());
        continue;
      }
      const std::string what = std::string(otherUsers ? "another user's" : "read-only") + ", workers " +
                               std::to_string(workers);
      EXPECT_EQ(answer, "") << what;
      EXPECT_EQ(ReadAll(f.dest() / "x.jpg"), "older x") << what;
      EXPECT_EQ(Mode(f.dest() / "x.jpg"), older);
      EXPECT_EQ(ReadAll(f.dest() / "a.jpg"), Converted("new a"));
      EXPECT_FALSE(fs::exists(f.dest() / "b.jpg"));  // a failed save ends the job
      EXPECT_EQ(Hidden(f.dest()), std::vector<std::string>{}) << what;
    }
  }
}

// The folder that holds a page's output is there only once the page is placed: a
// dropped folder whose pages all fail to decode (junk, read by the real decoders)
// leaves the destination as it was, folders of several levels included; a folder
// that was there stays with what it held; a page that fails beside one that is placed
// leaves that one's folder.
TEST_F(JobPlacement, FoldersAreMadeOnlyForPagesThatArePlaced) {
  const std::string junk = "\x89PNG\r\n\x1a\n junk, no image";
  for (int mode : {kConvertJpeg, kConvertJpegXR}) {
    for (size_t workers : {1, 8}) {
      CJobFixture f;
      SJobRequest r = f.Request(false, mode);
      r.workers = workers;
      r.backends = [] { return MakeDefaultBackends(); };
      fs::create_directories(f.dest() / "kept");
      WriteFile(f.dest() / "kept" / "earlier.txt", "earlier");
      r.pages = {f.Page("1.png", u"b\\001.png", junk), f.Page("2.png", u"b\\002.png", junk),
                 f.Page("3.png", u"deep\\er\\003.png", junk), f.Page("4.png", u"kept\\004.png", junk),
                 f.Page("5.png", u"mixed\\005.png", junk),
                 f.Page("6.png", u"mixed\\006.png", ReadAll(kAppData / "pages_rgb.png"))};
      CRecorder rec;
      std::atomic<bool> stop{false};
      const std::string what = "mode " + std::to_string(mode) + ", workers " + std::to_string(workers);
      EXPECT_TRUE(CConversionJob::Run(r, rec, stop)) << what;
      EXPECT_EQ(rec.outcome.pagesLeftOut, 5u) << what;
      std::vector<std::string> left;
      for (const auto& e : fs::recursive_directory_iterator(f.dest()))
        left.push_back(fs::relative(e.path(), f.dest()).string());
      std::sort(left.begin(), left.end());
      const std::string placed = mode == kConvertJpeg ? "mixed/006.jpg" : "mixed/006.hdp";
      EXPECT_EQ(left, (std::vector<std::string>{"kept", "kept/earlier.txt", "mixed", placed})) << what;
    }
  }
}

// A page that fails at its turn while its conversion ahead still runs (its output is
// its own source, or a pipe or a socket holds its name) leaves no temporary file: the
// file goes only once the conversion has ended, which would otherwise make it again.
TEST_F(JobPlacement, APageThatFailsAtItsTurnLeavesNothingHidden) {
  enum class Fault { OwnSource, Pipe, Socket };
  for (Fault fault : {Fault::OwnSource, Fault::Pipe, Fault::Socket}) {
    for (size_t workers : {1, 8}) {
      for (int run = 0; run < 20; ++run) {
        CJobFixture f;
        SJobRequest r = Files(f, workers);
        // The first page is still converting when its turn finds the fault.
        r.pages = {f.Page("p0.png", u"p0.png", "sleep 20|p0"), f.Page("p1.png", u"p1.png", "p1")};
        if (fault == Fault::OwnSource) {
          // JPEG pages converted into the folder they come from.
          for (SFileInfo& page : r.pages) {
            const fs::path own = f.dest() / (page.sPath.stem().string() + ".jpg");
            fs::rename(page.sPath, own);
            page.sPath = own;
            page.sName = Utf16FromPath(own.filename());
          }
        } else {
          ASSERT_TRUE(MakeNameHolder(fault == Fault::Pipe ? NameHolder::Pipe : NameHolder::Socket, f.dest() / "p0.jpg"));
        }
        const SRun result = RunJob(r);
        const std::string what = "fault " + std::to_string(static_cast<int>(fault)) + ", workers " +
                                 std::to_string(workers) + ", run " + std::to_string(run);
        EXPECT_FALSE(result.success) << what;
        EXPECT_EQ(result.lastError, FormatText(kStatusSaveFailed, Utf16FromPath(f.dest() / "p0.jpg"))) << what;
        ASSERT_EQ(Hidden(f.dest()), std::vector<std::string>{}) << what;
      }
    }
  }
}

namespace {

// Puts a name holder at taken while it converts the page whose bytes begin with
// "take", once that page's turn has come (turn set), so that only the final placement
// can find it.
class CTakingConverter : public CFakeConverter {
 public:
  CTakingConverter(fs::path taken, NameHolder holder, const std::atomic<bool>& turn)
      : taken_(std::move(taken)), holder_(holder), turn_(turn) {}
  PageOutcome Convert(const fs::path& source, const fs::path& output, const SConvertParams& p) override {
    if (ReadAll(source).rfind("take", 0) == 0) {
      while (!turn_.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      MakeNameHolder(holder_, taken_);
    }
    return CFakeConverter::Convert(source, output, p);
  }

 private:
  fs::path taken_;
  NameHolder holder_;
  const std::atomic<bool>& turn_;
};

}  // namespace

// What takes a page's name while the page converts stays as it was (a folder with a
// file in it, which the final rename itself cannot replace, a pipe, a socket): the
// page is not placed and leaves nothing hidden.
TEST_F(JobPlacement, WhatTakesAnOutputsNameWhileThePageConvertsStays) {
  for (NameHolder holder : kNameHolders) {
    for (size_t workers : {1, 8}) {
      CJobFixture f;
      SJobRequest r = Files(f, workers);
      r.pages = {f.Page("w.png", u"w.png", "w"), f.Page("x.png", u"x.png", "take|x"), f.Page("y.png", u"y.png", "y")};
      const fs::path taken = f.dest() / "x.jpg";
      std::atomic<bool> turn{false};
      r.backends = [taken, holder, &turn] {
        SJobBackends b;
        b.converter = std::make_unique<CTakingConverter>(taken, holder, turn);
        return b;
      };
      CRecorder rec;
      rec.onText = [&turn](const std::u16string& text) {
        if (text.find(u"[2/3]") != std::u16string::npos) turn = true;
      };
      std::atomic<bool> stop{false};
      CConversionJob::Run(r, rec, stop);
      const std::string what = std::string(NameHolderText(holder)) + ", workers " + std::to_string(workers);
      EXPECT_FALSE(rec.success) << what;
      EXPECT_EQ(rec.lastError, FormatText(kStatusSaveFailed, Utf16FromPath(taken))) << what;
      EXPECT_TRUE(NameHolderStands(holder, taken)) << what;
      EXPECT_EQ(ReadAll(f.dest() / "w.jpg"), Converted("w")) << what;
      EXPECT_FALSE(fs::exists(f.dest() / "y.jpg")) << what;
      EXPECT_EQ(Hidden(f.dest()), std::vector<std::string>{}) << what;
    }
  }
}

// Pages converted ahead need no more room than one after the other: with older outputs
// filling a small destination, the page that fails for lack of room, the pages placed
// and every text are those of one page after the other, with 1, 2 and 8 workers.
TEST_F(JobPlacement, AFullDestinationEndsAsOnePageAfterTheOther) {
  constexpr int kPages = 24, kFirstFailing = 7;
  constexpr size_t kBlock = 4096, kOlderBlocks = 16;
  CJobFixture f;
  std::vector<SFileInfo> pages;
  auto name = [](int i) {
    char text[8];
    std::snprintf(text, sizeof text, "p%02d", i);
    return std::string(text);
  };
  for (int i = 0; i < kPages; ++i)
    pages.push_back(f.Page(name(i) + ".png", Utf8ToUtf16(name(i) + ".png"), std::string(94000, static_cast<char>('a' + i))));
  const size_t newBlocks = (Converted(ReadAll(pages[0].sPath)).size() + kBlock - 1) / kBlock;
  const size_t grows = newBlocks - kOlderBlocks;
  // One after the other, each page needs its own size free while its older output
  // stands, and leaves grows blocks less: seven pages fit.
  const size_t room = newBlocks + (kFirstFailing - 1) * grows + grows / 2;
  const std::string older(kOlderBlocks * kBlock, 'o');

  const std::string answer = InChild([&] {
    if (!OwnMountNamespace() || !MountSmallDisk(f.dest(), 8 << 20)) return std::string(kChildSkip);
    std::string wrong, first;
    for (size_t workers : {1, 2, 8}) {
      for (const auto& e : fs::directory_iterator(f.dest())) fs::remove_all(e.path());
      for (int i = 0; i < kPages; ++i) WriteFile(f.dest() / (name(i) + ".jpg"), older);
      struct statvfs disk {};
      if (statvfs(f.dest().c_str(), &disk) != 0 || disk.f_bavail < room) return std::string("no room to begin with");
      WriteFile(f.dest() / "filler", std::string((disk.f_bavail - room) * disk.f_frsize, 'f'));
      statvfs(f.dest().c_str(), &disk);
      if (disk.f_bavail * disk.f_frsize != room * kBlock) return "free " + std::to_string(disk.f_bavail) + " blocks";

      CRecorder rec;
      std::atomic<bool> stop{false};
      SJobRequest r = Files(f, workers);
      r.pages = pages;
      CConversionJob::Run(r, rec, stop);
      std::string outcome = rec.success ? "succeeded\n" : "failed: " + Utf16ToUtf8(rec.lastError) + "\n";
      for (int i = 0; i < kPages; ++i) {
        const std::string output = ReadAll(f.dest() / (name(i) + ".jpg"));
        outcome += name(i) + (output == older ? " older\n" : output == Converted(ReadAll(pages[i].sPath)) ? " new\n" : " cut\n");
      }
      for (const std::u16string& text : rec.texts) outcome += Utf16ToUtf8(text) + "\n";
      for (const std::string& hidden : Hidden(f.dest())) outcome += "hidden " + hidden + "\n";
      if (workers == 1) {
        first = outcome;
        const std::string failing = "failed: " + Utf16ToUtf8(FormatText(kStatusSaveFailed,
                                                                         Utf16FromPath(f.dest() / (name(kFirstFailing) + ".jpg"))));
        wrong += Check(outcome.rfind(failing, 0) == 0, "one worker: " + outcome.substr(0, outcome.find('\n')));
        for (int i = 0; i < kPages; ++i)
          wrong += Check(outcome.find(name(i) + (i < kFirstFailing ? " new" : " older")) != std::string::npos,
                         "one worker: " + name(i));
      }
      wrong += Check(outcome == first, std::to_string(workers) + " workers:\n" + outcome);
    }
    return wrong;
  });
  if (answer == kChildSkip) GTEST_SKIP() << answer;
  EXPECT_EQ(answer, "");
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

// A page read from an earlier page's output that is not there yet, by its path or
// through a link that leads nowhere until then, waits for it and reads what it placed.
TEST_F(JobPlacement, APageReadFromAnOutputNotYetPlacedWaitsForIt) {
  for (const char* source : {"x.jpg", "link.png"}) {
    for (size_t workers : {1, 8}) {
      for (int round = 0; round < 3; ++round) {
        CJobFixture f;
        SJobRequest r = Files(f, workers);
        fs::create_symlink("x.jpg", f.dest() / "link.png");
        SFileInfo reader;
        reader.sPath = f.dest() / source;
        reader.sName = u"v.png";
        r.pages = {f.Page("x.png", u"x.png", "sleep 20|new x"), reader};
        const SRun run = RunJob(r);
        EXPECT_TRUE(run.success) << source << ": " << Utf16ToUtf8(run.lastError);
        EXPECT_EQ(ReadAll(f.dest() / "v.jpg"), Converted(Converted("sleep 20|new x"))) << source << " " << workers;
      }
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
