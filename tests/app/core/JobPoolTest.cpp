// A job with many workers must look, to the user and in the book, exactly like the same
// job with one: the same status texts in the same order, the same book bytes, the
// same files in the destination, whatever pages end first, fail, or come after a stop.
#include <gtest/gtest.h>

#include <map>

#include "JobTestSupport.h"

using namespace tomelet;
using namespace tomelet::test;

namespace {

// What a job leaves to be seen.
struct SSeen {
  std::vector<std::u16string> texts;
  bool success = false;
  size_t leftOut = 0;
  std::map<std::string, std::string> files;  // everything under the destination, by path
  size_t workFiles = 0;                      // files left under the private work folder

  bool operator==(const SSeen&) const = default;
};

std::ostream& operator<<(std::ostream& out, const SSeen& s) {
  out << "success " << s.success << ", left out " << s.leftOut << ", work files " << s.workFiles << "\n";
  for (const auto& t : s.texts) out << "  " << Utf16ToUtf8(t) << "\n";
  for (const auto& [name, bytes] : s.files) out << "  " << name << ": " << bytes.size() << " bytes\n";
  return out;
}

struct SPageSpec {
  std::string name;
  std::string bytes;  // see CFakeConverter: "sleep N|", "unreadable", "unsavable"
};

struct SJobCase {
  const char* what;
  bool binding;
  int mode;
  bool resize;
  std::vector<SPageSpec> pages;
  int stopAt;  // the job is stopped as the text of this page (1-based) shows; 0 never
};

// Pages that end in the reverse of their order, so that later ones are done first.
std::vector<SPageSpec> Pages(int count, std::initializer_list<std::pair<int, const char*>> marks = {}) {
  std::vector<SPageSpec> pages;
  for (int i = 1; i <= count; ++i) {
    std::string bytes = "sleep " + std::to_string((count - i) * 3) + "|page " + std::to_string(i);
    for (auto& [at, mark] : marks)
      if (at == i) bytes += mark;
    pages.push_back({"p" + std::to_string(i) + ".png", bytes});
  }
  return pages;
}

class JobPool : public ::testing::Test {
 protected:
  SSeen RunWith(const SJobCase& c, size_t workers) {
    CJobFixture fixture;
    SJobRequest r = fixture.Request(c.binding, c.mode);
    r.workers = workers;
    r.settings.bImageResize = c.resize;
    for (const SPageSpec& p : c.pages) r.pages.push_back(fixture.Page(p.name, Utf8ToUtf16(p.name), p.bytes));
    r.backends = FakeBackends(std::make_shared<SFakeBookLog>());
    return Run(fixture, r, c.stopAt, c.pages.size());
  }

  static SSeen Run(CJobFixture& fixture, SJobRequest& r, int stopAt, size_t count) {
    CRecorder rec;
    std::atomic<bool> stop{false};
    if (stopAt) {
      std::u16string mark = Utf8ToUtf16("[" + std::to_string(stopAt) + "/" + std::to_string(count) + "]");
      rec.onText = [&stop, mark](const std::u16string& t) {
        if (t.find(mark) != std::u16string::npos) stop = true;
      };
    }
    CConversionJob::Run(r, rec, stop);
    SSeen seen;
    // Each run has a scratch folder of its own, which some texts name.
    const std::u16string scratch = Utf16FromPath(fixture.tmp.path());
    for (std::u16string t : rec.texts) {
      for (size_t at; (at = t.find(scratch)) != std::u16string::npos;) t.replace(at, scratch.size(), u"<scratch>");
      seen.texts.push_back(t);
    }
    seen.success = rec.success;
    seen.leftOut = rec.outcome.pagesLeftOut;
    for (auto& e : fs::recursive_directory_iterator(fixture.dest()))
      if (e.is_regular_file()) seen.files[fs::relative(e.path(), fixture.dest()).string()] = ReadAll(e.path());
    for (auto& e : fs::recursive_directory_iterator(fixture.work()))
      if (e.is_regular_file()) ++seen.workFiles;
    return seen;
  }
};

}  // namespace

TEST_F(JobPool, ManyWorkersShowAndWriteWhatOneWorkerDoes) {
  const std::vector<SJobCase> cases = {
      {"bind only", true, kConvertNone, false, Pages(12, {{4, "unreadable"}}), 0},
      {"JPEG XR book", true, kConvertJpegXR, false, Pages(16), 0},
      {"JPEG book, resized", true, kConvertJpeg, true, Pages(16), 0},
      {"JPEG files", false, kConvertJpeg, false, Pages(16), 0},
      {"JPEG XR files, resized", false, kConvertJpegXR, true, Pages(16), 0},
      {"unreadable pages", true, kConvertJpeg, false, Pages(16, {{1, "unreadable"}, {7, "unreadable"}, {16, "unreadable"}}), 0},
      {"failed save ends the book", true, kConvertJpegXR, false, Pages(16, {{3, "unreadable"}, {6, "unsavable"}}), 0},
      {"failed save ends the files", false, kConvertJpeg, false, Pages(16, {{6, "unsavable"}}), 0},
      {"failed save on the first page", true, kConvertJpeg, false, Pages(16, {{1, "unsavable"}}), 0},
      {"stop at the first page", true, kConvertJpeg, false, Pages(16), 1},
      {"stop at the fifth page", true, kConvertJpegXR, true, Pages(16), 5},
      {"stop at the fifth file", false, kConvertJpeg, false, Pages(16), 5},
      {"stop at the last page", true, kConvertJpeg, false, Pages(16), 16},
      {"stop after a failed page", true, kConvertJpeg, false, Pages(16, {{2, "unreadable"}}), 3},
  };
  for (const SJobCase& c : cases) {
    const SSeen one = RunWith(c, 1);
    EXPECT_EQ(one.workFiles, 0u) << c.what;
    for (size_t workers : {2, 8}) EXPECT_EQ(RunWith(c, workers), one) << c.what << " with " << workers << " workers";
  }
}

TEST_F(JobPool, StopKeepsExactlyThePagesWhoseTextWasShown) {
  for (bool binding : {true, false}) {
    const SJobCase c{"stop", binding, kConvertJpeg, false, Pages(20), 4};
    const SSeen seen = RunWith(c, 8);
    ASSERT_EQ(seen.texts.size(), binding ? 6u : 4u);  // start, four pages, writing
    if (binding) {
      const std::string book = seen.files.at("book.zbk");
      EXPECT_NE(book.find("page 4"), std::string::npos);
      EXPECT_EQ(book.find("page 5"), std::string::npos);
    } else {
      EXPECT_EQ(seen.files.size(), 4u);
    }
  }
}

// Converting into the destination, a page may be read from where an earlier page is
// written: it must read what that page wrote, as one after the other it would.
TEST_F(JobPool, APageReadFromAnEarlierPagesOutputReadsThatOutput) {
  auto run = [](size_t workers) {
    CJobFixture fixture;
    SJobRequest r = fixture.Request(false, kConvertJpeg);
    r.workers = workers;
    r.pages = {fixture.Page("a.png", u"x.png", "sleep 30|first")};
    WriteFile(fixture.dest() / "x.jpg", "what was there");
    SFileInfo again;
    again.sPath = fixture.dest() / "x.jpg";
    again.sName = u"y.png";
    r.pages.push_back(again);
    r.backends = FakeBackends(std::make_shared<SFakeBookLog>());
    return JobPool::Run(fixture, r, 0, r.pages.size());
  };
  const SSeen one = run(1);
  EXPECT_EQ(one.files.at("y.jpg"), "2 80 0 1280x960 1|2 80 0 1280x960 1|sleep 30|first");
  EXPECT_EQ(run(8), one);
}

// Pages are admitted while their stated working sets fit the budget; with a budget of
// one page, one page converts at a time, and the job still ends with every page.
TEST_F(JobPool, TheBudgetHoldsPagesBackNotTheJob) {
  struct Probe : IPageConverter {
    std::atomic<int> running{0}, most{0};
    PageOutcome Convert(const fs::path& source, const fs::path& output, const SConvertParams& p) override {
      const int now = ++running;
      for (int seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) {
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(3));
      PageOutcome outcome = CFakeConverter().Convert(source, output, p);
      --running;
      return outcome;
    }
    uint64_t WorkingSet(const fs::path&, const SConvertParams&) override { return 100; }
  };
  for (uint64_t budget : {uint64_t{50}, uint64_t{100}, uint64_t{350}}) {
    CJobFixture fixture;
    SJobRequest r = fixture.Request(true, kConvertJpeg);
    r.workers = 8;
    r.memoryBudget = budget;
    for (int i = 0; i < 12; ++i) r.pages.push_back(fixture.Page(std::to_string(i), u"p.png", "page"));
    auto probe = std::make_shared<Probe*>(nullptr);
    r.backends = [probe] {
      SJobBackends b;
      b.book = std::make_unique<CFakeBook>(std::make_shared<SFakeBookLog>());
      auto converter = std::make_unique<Probe>();
      *probe = converter.get();
      b.converter = std::move(converter);
      return b;
    };
    CRecorder rec;
    std::atomic<bool> stop{false};
    // The converter lives as long as the job's run: read its figure from the last text.
    int most = 0;
    rec.onText = [&](const std::u16string& t) {
      if (t == kStatusWriting) most = (*probe)->most.load();
    };
    ASSERT_TRUE(CConversionJob::Run(r, rec, stop));
    EXPECT_EQ(ReadFakeBook(fixture.dest() / "book.zbk").size(), 12u);
    EXPECT_EQ(most, budget < 100 ? 1 : static_cast<int>(budget / 100)) << budget;
  }
}
