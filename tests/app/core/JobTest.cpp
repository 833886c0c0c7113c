// The conversion job's rules (names, texts, stop, failures) over stand-in libraries.
#include <gtest/gtest.h>
#include <signal.h>

#include "JobTestSupport.h"
#include "app/StartChecks.h"
#include "platform/StopSignals.h"
#include "tests/support/NameHolders.h"

using namespace tomelet;
using namespace tomelet::test;

namespace {

// Deriving from CJobFixture gives each test the fixture's folders and builders (in(), dest(),
// work(), tmp, Request, Page) directly. The book log and the recorder are members shared by every
// run inside one test, so tests that loop call rec.Reset() and clear dest() between runs.
class JobRules : public ::testing::Test, public CJobFixture {
 protected:
  // Always replaces r.backends with fake backends that write into log, so a test that needs
  // backends of its own calls CConversionJob::Run itself instead of this.
  bool RunJob(SJobRequest& r) {
    r.backends = FakeBackends(log);
    // The stop flag is never set here: the job can only end by finishing its pages or by failing.
    std::atomic<bool> stop{false};
    return CConversionJob::Run(r, rec, stop);
  }
  // Keeps only the stored names of the fake book at dest()/book.zbk, in the order they were added,
  // dropping their bytes.
  std::vector<std::u16string> BookNames() {
    std::vector<std::u16string> names;
    for (auto& [name, bytes] : ReadFakeBook(dest() / "book.zbk")) names.push_back(name);
    return names;
  }
  // Files left in a folder and below it.
  static size_t FilesUnder(const fs::path& p) {
    // Counts regular files only, so a tree that still holds empty sub-folders counts as 0.
    size_t n = 0;
    for (auto& e : fs::recursive_directory_iterator(p))
      if (e.is_regular_file()) ++n;
    return n;
  }
  // Status texts name files by their full destination path in UTF-16; this builds the same form
  // for comparison.
  std::u16string Dest(const char* rest) { return Utf16FromPath(dest() / rest); }

  // Shared with every book FakeBackends makes, so after a run the tests read refused pages, the
  // book setup, begin counts and failure switches from it.
  std::shared_ptr<SFakeBookLog> log = std::make_shared<SFakeBookLog>();
  CRecorder rec;
};

}  // namespace

TEST_F(JobRules, BindOnlyStoresPagesAsTheyAreWithFirstAndLastNames) {
  SJobRequest r = Request(true, kConvertNone);
  r.pages = {Page("1.jpg", u"b\\001.jpg", "one"), Page("2.png", u"b\\002.png", "two")};
  SFileInfo gone;
  gone.sPath = in() / "gone.jpg";
  gone.sName = u"gone.jpg";
  // "gone.jpg" is never written under in(), so this second page has no file behind it; the book
  // refuses it and no text names it.
  r.pages.insert(r.pages.begin() + 1, gone);
  WriteFile(in() / "cover.PNG", "cover");
  WriteFile(in() / "back.gif", "back");
  r.settings.bInsertTitlePage = 1;
  // The title image keeps its own extension, case included, under the fixed name "##first", giving
  // "##first.PNG" below.
  r.settings.sTitlePageImage = Utf16FromPath(in() / "cover.PNG");
  r.settings.bInsertLastPage = 1;
  r.settings.sLastPageImage = Utf16FromPath(in() / "back.gif");
  ASSERT_TRUE(RunJob(r));

  auto book = ReadFakeBook(dest() / "book.zbk");
  ASSERT_EQ(book.size(), 4u);
  EXPECT_EQ(book[0], std::make_pair(std::u16string(u"##first.PNG"), std::string("cover")));
  EXPECT_EQ(book[1], std::make_pair(std::u16string(u"b\\001.jpg"), std::string("one")));
  EXPECT_EQ(book[2], std::make_pair(std::u16string(u"b\\002.png"), std::string("two")));
  EXPECT_EQ(book[3], std::make_pair(std::u16string(u"##last.gif"), std::string("back")));
  EXPECT_EQ(log->refused, std::vector<std::u16string>{u"gone.jpg"});  // left out without a message
  // With no conversion there are no per-page texts: only the start text naming the target, then
  // the writing text.
  EXPECT_EQ(rec.texts, (std::vector<std::u16string>{FormatText(kStatusStart, Dest("book.zbk")), kStatusWriting}));
  // A single SetControlsEnabled call, with false: the controls are disabled once when the job
  // starts.
  EXPECT_EQ(rec.controls, std::vector<bool>{false});
  EXPECT_EQ(rec.finishedCalls, 1);
  EXPECT_TRUE(rec.success);
  EXPECT_EQ(FilesUnder(dest()), 1u);  // no temporary file left beside the book
  EXPECT_EQ(FilesUnder(work()), 0u);
}

TEST_F(JobRules, LastPageAloneGoesAtTheEnd) {
  SJobRequest r = Request(true, kConvertNone);
  r.pages = {Page("1.jpg", u"1.jpg", "one")};
  WriteFile(in() / "back.jpg", "back");
  // The title image path is set but its switch is off, so only the last page is added, after the
  // one real page.
  r.settings.bInsertTitlePage = 0;
  r.settings.sTitlePageImage = Utf16FromPath(in() / "back.jpg");
  r.settings.bInsertLastPage = 1;
  r.settings.sLastPageImage = Utf16FromPath(in() / "back.jpg");
  ASSERT_TRUE(RunJob(r));
  EXPECT_EQ(BookNames(), (std::vector<std::u16string>{u"1.jpg", u"##last.jpg"}));
}

TEST_F(JobRules, BookSetupCarriesDirectionScrambleIdentifierAndTexts) {
  // Directions 1 and 2 pass to the book unchanged; -1, 0 and 3 all reach it as 0. Scramble follows
  // bEncryptFile, which is set here only for direction 2.
  for (int direction : {-1, 0, 1, 2, 3}) {
    SJobRequest r = Request(true, kConvertNone);
    r.pages = {Page("1.jpg", u"1.jpg", "one")};
    r.direction = direction;
    r.settings.nBookbindingDirection = 1;  // the combo's selection counts, not the setting
    r.settings.bEncryptFile = direction == 2;
    // Different bytes for each direction, so the check below cannot pass on an identifier left
    // from an earlier iteration.
    for (int i = 0; i < 16; ++i) r.settings.UUID[i] = static_cast<uint8_t>(i + direction + 1);
    auto texts = r.settings.InfoTexts();
    // InfoTexts gives pointers to the settings' text fields; labelling them "text A", "text B" and
    // so on lets the check catch swapped fields as well as lost ones.
    for (size_t i = 0; i < texts.size(); ++i) *texts[i] = u"text " + std::u16string(1, char16_t(u'A' + i));
    ASSERT_TRUE(RunJob(r));
    EXPECT_EQ(log->setup.direction, (direction == 1 || direction == 2) ? direction : 0) << direction;
    EXPECT_EQ(log->setup.scramble, direction == 2);
    EXPECT_EQ(log->setup.installId, r.settings.UUID);
    for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(log->setup.info[i], *texts[i]);
  }
}

TEST_F(JobRules, ConvertOnlyWritesPagesUnderTheirDisplayNames) {
  for (int mode : {kConvertJpegXR, kConvertJpeg}) {
    // Both modes share one fixture, so the destination and the recorder are cleared before each
    // mode.
    fs::remove_all(dest());
    fs::create_directories(dest());
    rec.Reset();
    SJobRequest r = Request(false, mode);
    r.settings.nImageQualityHDP = 33;
    r.settings.nImageQualityJPG = 77;
    r.settings.bImageResize = 1;
    r.settings.nImageResizeW = 1600;
    r.settings.nImageResizeH = 2400;
    r.settings.nImageResizeFilter = -1;  // an unselected combo: the default filter
    r.pages = {Page("a.png", u"ch1\\sub\\a.png", "A"), Page("b.bmp", u"b.x.bmp", "B")};
    WriteFile(in() / "first.gif", "F");
    r.settings.bInsertTitlePage = 1;
    r.settings.sTitlePageImage = Utf16FromPath(in() / "first.gif");
    ASSERT_TRUE(RunJob(r));
    const char* ext = mode == kConvertJpeg ? "jpg" : "hdp";
    // The fake converter writes its parameters before the page bytes: the mode's own quality (77
    // for JPEG, 33 for JPEG XR) and the resize box are checked through this prefix.
    std::string params = mode == kConvertJpeg ? "2 77 1 1600x2400 1|" : "1 33 1 1600x2400 1|";
    // The title page gets the ".hdp" extension in JPEG mode too.
    EXPECT_EQ(ReadAll(dest() / "##first.hdp"), params + "F");  // that name in both modes
    // Backslashes in a display name become sub-folders under the destination, and only the last
    // extension is replaced: "b.x.bmp" becomes "b.x.jpg".
    EXPECT_EQ(ReadAll(dest() / "ch1/sub" / (std::string("a.") + ext)), params + "A");
    EXPECT_EQ(ReadAll(dest() / (std::string("b.x.") + ext)), params + "B");
    EXPECT_EQ(FilesUnder(dest()), 3u);
    // One text per page, numbered over all three pages, the title page included.
    EXPECT_EQ(rec.texts, (std::vector<std::u16string>{u"영상 변환: first.gif [1/3]", u"영상 변환: ch1\\sub\\a.png [2/3]",
                                                      u"영상 변환: b.x.bmp [3/3]"}));
    EXPECT_EQ(rec.controls, std::vector<bool>{false});
    EXPECT_TRUE(rec.success);
    EXPECT_FALSE(fs::exists(dest() / "book.zbk"));
  }
}

TEST_F(JobRules, BindAndConvertStoresOutputNamesAndKeepsEqualNamesApart) {
  SJobRequest r = Request(true, kConvertJpegXR);
  // Two archives' 001.jpg: equal output names must not overwrite each other.
  r.pages = {Page("x1", u"001.jpg", "first archive"), Page("x2", u"001.jpg", "second archive"),
             Page("x3", u"d\\002.tif", "third")};
  WriteFile(in() / "end.jpg", "E");
  r.settings.bInsertLastPage = 1;
  r.settings.sLastPageImage = Utf16FromPath(in() / "end.jpg");
  ASSERT_TRUE(RunJob(r));
  auto book = ReadFakeBook(dest() / "book.zbk");
  ASSERT_EQ(book.size(), 4u);
  // Both pages are stored under the same name, in list order; the prefix here is the default that
  // Request sets for JPEG XR.
  EXPECT_EQ(book[0].first, u"001.hdp");
  EXPECT_EQ(book[0].second, "1 40 0 1280x960 1|first archive");
  EXPECT_EQ(book[1].first, u"001.hdp");
  EXPECT_EQ(book[1].second, "1 40 0 1280x960 1|second archive");
  EXPECT_EQ(book[2].first, u"d\\002.hdp");
  EXPECT_EQ(book[3].first, u"##last.hdp");
  // Intermediate pages are gone, and none was ever put into the destination.
  EXPECT_EQ(FilesUnder(work()), 0u);
  // is_empty also rules out folders, which FilesUnder does not count.
  EXPECT_TRUE(fs::is_empty(work()));
  EXPECT_EQ(FilesUnder(dest()), 1u);
  EXPECT_EQ(rec.texts.front(), FormatText(kStatusStart, Dest("book.zbk")));
  EXPECT_EQ(rec.texts.back(), kStatusWriting);
}

TEST_F(JobRules, StopIsSeenBeforeEachPage) {
  for (bool binding : {true, false}) {
    for (int mode : {kConvertNone, kConvertJpeg}) {
      // Converting into files needs a conversion, so that combination is not run.
      if (!binding && mode == kConvertNone) continue;
      fs::remove_all(dest());
      fs::create_directories(dest());
      rec.Reset();
      SJobRequest r = Request(binding, mode);
      for (int i = 0; i < 10; ++i) {
        std::string n = std::to_string(i);
        r.pages.push_back(Page(n + ".jpg", Utf8ToUtf16(n + ".jpg"), "page " + n));
      }
      r.backends = FakeBackends(log);
      std::atomic<bool> stop{false};
      // Bind-only shows no page texts: the stand-in book counts pages instead.
      struct CountingBook : CFakeBook {
        CountingBook(std::shared_ptr<SFakeBookLog> l, std::atomic<bool>& s) : CFakeBook(std::move(l)), stop(s) {}
        bool AddPage(const fs::path& f, std::u16string_view n) override {
          bool ok = CFakeBook::AddPage(f, n);
          if (++count == 3) stop = true;
          return ok;
        }
        std::atomic<bool>& stop;
        int count = 0;
      };
      if (mode == kConvertNone) {
        r.backends = [&] {
          SJobBackends b;
          b.book = std::make_unique<CountingBook>(log, stop);
          return b;
        };
      } else {
        rec.onText = [&](const std::u16string& t) {
          // Set as the third page's text shows: that page is still finished and kept, and the
          // fourth never begins, giving three pages in both modes.
          if (t.find(u"[3/10]") != std::u16string::npos) stop = true;
        };
      }
      EXPECT_TRUE(CConversionJob::Run(r, rec, stop));
      EXPECT_TRUE(rec.success);
      if (binding) {
        auto book = ReadFakeBook(dest() / "book.zbk");
        ASSERT_EQ(book.size(), 3u) << mode;
        EXPECT_EQ(book[2].first, u"2.jpg");
        EXPECT_EQ(FilesUnder(dest()), 1u);
      } else {
        EXPECT_EQ(FilesUnder(dest()), 3u);
      }
      if (mode != kConvertNone) {
        // Binding ends with the writing text; files mode ends on the third page's own text.
        EXPECT_EQ(rec.texts.back(), binding ? std::u16string(kStatusWriting) : u"영상 변환: 2.jpg [3/10]");
      }
    }
  }
}

TEST_F(JobRules, TargetThatCannotBeCreatedEndsAtOnce) {
  SJobRequest r = Request(true, kConvertNone);
  r.pages = {Page("1.jpg", u"1.jpg", "one")};
  // The folder in the target path does not exist, so the target cannot be created: Run returns
  // false before disabling the controls or beginning a book.
  r.target = dest() / "missing-folder" / "book.zbk";
  EXPECT_FALSE(RunJob(r));
  std::u16string text = FormatText(kStatusTargetFailed, Dest("missing-folder/book.zbk"));
  EXPECT_EQ(rec.texts, std::vector<std::u16string>{text});
  EXPECT_TRUE(rec.controls.empty());  // the controls were never disabled
  EXPECT_FALSE(rec.success);
  EXPECT_EQ(log->begins, 0);
}

TEST_F(JobRules, UnreadablePageIsSkippedAndTheJobGoesOn) {
  SJobRequest r = Request(true, kConvertJpegXR);
  r.pages = {Page("1", u"1.jpg", "one"), Page("2", u"2.jpg", "unreadable"), Page("3", u"3.jpg", "three"),
             Page("4", u"4.jpg", "four"), Page("5", u"5.jpg", "five")};
  ASSERT_TRUE(RunJob(r));
  EXPECT_EQ(BookNames(), (std::vector<std::u16string>{u"1.hdp", u"3.hdp", u"4.hdp", u"5.hdp"}));
  EXPECT_TRUE(rec.Saw(u"[ERR] 파일 열기 실패: 2.jpg"));
  EXPECT_EQ(rec.texts.back(), kStatusWriting);
  EXPECT_TRUE(rec.success);
  // An unreadable page shows its error but leaves lastError empty, and the job still succeeds.
  EXPECT_EQ(rec.lastError, u"");
}

TEST_F(JobRules, ConversionThatThrowsIsAnUnreadablePageAndTheJobGoesOn) {
  for (bool binding : {true, false}) {
    rec.Reset();
    SJobRequest r = Request(binding, kConvertJpegXR);
    // The "throws" bytes make the fake converter throw; the page is reported as an open failure,
    // not as a save failure.
    r.pages = {Page("1", u"1.jpg", "one"), Page("2", u"2.jpg", "throws"), Page("3", u"3.jpg", "three")};
    ASSERT_TRUE(RunJob(r)) << binding;
    if (binding) {
      EXPECT_EQ(BookNames(), (std::vector<std::u16string>{u"1.hdp", u"3.hdp"}));
    } else {
      EXPECT_TRUE(fs::exists(dest() / "3.hdp"));
      EXPECT_FALSE(fs::exists(dest() / "2.hdp"));
    }
    EXPECT_TRUE(rec.Saw(u"[ERR] 파일 열기 실패: 2.jpg")) << binding;
    EXPECT_FALSE(rec.Saw(u"[ERR] 파일 저장 실패: 2.jpg")) << binding;
    EXPECT_TRUE(rec.Saw(u"영상 변환: 3.jpg [3/3]")) << binding;
    EXPECT_TRUE(rec.success) << binding;
  }
}

TEST_F(JobRules, PageTextKeepsANameThatLooksLikeItsNumbers) {
  SJobRequest r = Request(true, kConvertJpeg);
  // A name holding %d and %s is shown exactly as given: the name is never used as a format.
  r.pages = {Page("1", u"p%d/%d %s.jpg", "one")};
  ASSERT_TRUE(RunJob(r));
  // texts[0] is the start text, so the page's text is at index 1.
  EXPECT_EQ(rec.texts.at(1), u"영상 변환: p%d/%d %s.jpg [1/1]");
}

TEST_F(JobRules, FailedSaveEndsTheLoopAndKeepsTheEarlierBook) {
  for (bool earlierBook : {true, false}) {
    rec.Reset();
    // Removed first, so the run without an earlier book starts with none.
    fs::remove(dest() / "book.zbk");
    if (earlierBook) WriteFile(dest() / "book.zbk", "old book");
    SJobRequest r = Request(true, kConvertJpeg);
    r.pages = {Page("1", u"1.jpg", "one"), Page("2", u"sub\\2.jpg", "unsavable"), Page("3", u"3.jpg", "three")};
    // The unsavable second page ends the job: Run returns false and the third page is never
    // reached.
    EXPECT_FALSE(RunJob(r));
    // No book of the pages so far takes the target's place.
    if (earlierBook) {
      EXPECT_EQ(ReadAll(dest() / "book.zbk"), "old book");
    }
    // Without an earlier book nothing at all is left in the destination, not even a partial book.
    EXPECT_EQ(FilesUnder(dest()), earlierBook ? 1u : 0u);
    // The page is named as the list shows it, not by the job's intermediate file.
    EXPECT_EQ(rec.texts.back(), u"[ERR] 파일 저장 실패: sub\\2.jpg");
    EXPECT_FALSE(rec.Saw(kStatusWriting));  // the error stays on the status line
    EXPECT_FALSE(rec.Saw(u"영상 변환: 3.jpg [3/3]"));
    EXPECT_FALSE(rec.success);
    EXPECT_EQ(rec.lastError, rec.texts.back());
    EXPECT_EQ(FilesUnder(work()), 0u);
  }
}

TEST_F(JobRules, UnsafeOutputNameFailsItsPageAndTheJobGoesOn) {
  // Names climbing out of the destination, absolute, network or without an extension are each a
  // save failure for that page only.
  const std::u16string names[] = {u"..\\evil.jpg", u"a\\..\\..\\evil.jpg", u"C:\\evil.jpg", u"\\\\host\\evil.jpg",
                                  u"noextension"};
  for (const auto& name : names) {
    fs::remove_all(dest());
    fs::create_directories(dest());
    rec.Reset();
    SJobRequest r = Request(false, kConvertJpegXR);
    r.pages = {Page("p", u"x.jpg", "data"), Page("q", u"q.jpg", "next")};
    r.pages[0].sName = name;
    // The job still succeeds, and the second page is written normally.
    EXPECT_TRUE(RunJob(r)) << Utf16ToUtf8(name);
    EXPECT_TRUE(rec.Saw(FormatText(kStatusSaveFailed, name))) << Utf16ToUtf8(name);
    EXPECT_EQ(ReadAll(dest() / "q.hdp"), "1 40 0 1280x960 1|next");
    EXPECT_EQ(FilesUnder(dest()), 1u);
    // Nothing written beside or above (the scratch folder holds its own mark besides).
    EXPECT_EQ(FilesUnder(tmp.path()), FilesUnder(in()) + 1 + 1);
    EXPECT_EQ(rec.outcome.pagesLeftOut, 1u);
    EXPECT_EQ(rec.outcome.lastLeftOut, name);
  }
  // Without an absolute destination nothing is written anywhere.
  rec.Reset();
  SJobRequest relative = Request(false, kConvertJpegXR);
  // A relative destination makes the whole job fail, and nothing is written relative to the
  // working directory.
  relative.destFolder = "dest";
  relative.pages = {Page("q.jpg", u"q.jpg", "data")};
  EXPECT_FALSE(RunJob(relative));
  EXPECT_FALSE(fs::exists("dest/q.hdp"));
  // A leading separator is dropped as a join drops it (a page of a root folder).
  rec.Reset();
  SJobRequest root = Request(false, kConvertJpegXR);
  // "\\r.jpg" ends at dest()/r.hdp, not at the filesystem root.
  root.pages = {Page("r.jpg", u"\\r.jpg", "data")};
  EXPECT_TRUE(RunJob(root));
  EXPECT_TRUE(fs::exists(dest() / "r.hdp"));
  // A page converted into its own folder under its own name would replace itself.
  rec.Reset();
  SJobRequest self = Request(false, kConvertJpegXR);
  self.destFolder = in();
  // Source in()/same.hdp, named same.wdp, converted into in(): the output would be the source
  // itself, so the job fails, the source keeps its bytes, and the error names the output path.
  self.pages = {Page("same.hdp", u"same.wdp", "original")};
  EXPECT_FALSE(RunJob(self));
  EXPECT_EQ(ReadAll(in() / "same.hdp"), "original");
  EXPECT_EQ(rec.lastError, FormatText(kStatusSaveFailed, Utf16FromPath(in() / "same.hdp")));
}

TEST_F(JobRules, FolderThatCannotBeMadeEndsTheJob) {
  // A file where the page's sub-folder should go: no later page can do better.
  WriteFile(dest() / "sub", "a file");
  SJobRequest r = Request(false, kConvertJpeg);
  r.pages = {Page("1", u"sub\\1.jpg", "one"), Page("2", u"2.jpg", "two")};
  EXPECT_FALSE(RunJob(r));
  EXPECT_EQ(rec.lastError, FormatText(kStatusSaveFailed, Dest("sub/1.jpg")));
  EXPECT_FALSE(fs::exists(dest() / "2.jpg"));
}

TEST_F(JobRules, OutcomeCountsThePagesLeftOutAndNamesTheLast) {
  struct Case {
    bool binding;
    int mode;
    bool stopAfterSecond;
    size_t leftOut;
    std::u16string last;
  };
  const Case cases[] = {
      {true, kConvertNone, false, 2, u"d\\4.jpg"},   // files gone: left out without a page text
      {true, kConvertJpegXR, false, 2, u"d\\4.jpg"},  // not decodable
      {false, kConvertJpeg, false, 2, u"d\\4.jpg"},
      {true, kConvertJpegXR, true, 1, u"2.jpg"},       // a stop: pages not reached are not counted
  };
  for (const Case& c : cases) {
    rec.Reset();
    SJobRequest r = Request(c.binding, c.mode);
    r.pages = {Page("1", u"1.jpg", "one"), Page("2", u"2.jpg", "unreadable"), Page("3", u"3.jpg", "three"),
               Page("4", u"d\\4.jpg", "unreadable")};
    // Bind-only decodes nothing, so pages 2 and 4 are made unusable by removing their files
    // instead of by their bytes.
    if (c.mode == kConvertNone) {
      fs::remove(in() / "2");
      fs::remove(in() / "4");
    }
    r.backends = FakeBackends(log);
    std::atomic<bool> stop{false};
    rec.onText = [&](const std::u16string& t) {
      // Stopping as page 2's text shows: page 2 is already counted as left out, while pages 3 and
      // 4 are never reached, giving 1 and "2.jpg".
      if (c.stopAfterSecond && t.find(u"[2/4]") != std::u16string::npos) stop = true;
    };
    // Leaving pages out never makes the job fail.
    EXPECT_TRUE(CConversionJob::Run(r, rec, stop));
    EXPECT_TRUE(rec.outcome.success);
    EXPECT_EQ(rec.outcome.pagesLeftOut, c.leftOut) << c.mode;
    EXPECT_EQ(rec.outcome.lastLeftOut, c.last) << c.mode;
  }
  // A job that leaves nothing out says so.
  rec.Reset();
  SJobRequest r = Request(true, kConvertJpeg);
  r.pages = {Page("1", u"1.jpg", "one")};
  EXPECT_TRUE(RunJob(r));
  EXPECT_EQ(rec.outcome.pagesLeftOut, 0u);
  EXPECT_EQ(rec.outcome.lastLeftOut, u"");
}

TEST_F(JobRules, OutputInThePlaceOfANamedPipeFailsAtOnce) {
  SJobRequest r = Request(false, kConvertJpegXR);
  r.pages = {Page("p.jpg", u"p.jpg", "data")};
  ASSERT_TRUE(MakeFifo(dest() / "p.hdp"));
  bool success = true;
  // The run is wrapped so that the test checks it returns with the pipe standing where the output
  // goes; it must fail with a save error naming p.hdp.
  EXPECT_TRUE(ReturnsWithoutAWriter(dest() / "p.hdp", [&] { success = RunJob(r); }));
  EXPECT_FALSE(success);
  EXPECT_EQ(rec.lastError, FormatText(kStatusSaveFailed, Dest("p.hdp")));
}

TEST_F(JobRules, FailedBookWriteKeepsTheOldBookAndLeavesNoHalfFile) {
  WriteFile(dest() / "book.zbk", "old book");
  SJobRequest r = Request(true, kConvertNone);
  r.pages = {Page("1.jpg", u"1.jpg", "one")};
  // Makes the fake book's write fail: the old book must keep its bytes and no partial file may
  // stay beside it.
  log->failWrite = true;
  EXPECT_FALSE(RunJob(r));
  EXPECT_EQ(ReadAll(dest() / "book.zbk"), "old book");
  EXPECT_EQ(FilesUnder(dest()), 1u);
  EXPECT_EQ(rec.texts.back(), FormatText(kStatusSaveFailed, Dest("book.zbk")));
  EXPECT_EQ(rec.lastError, rec.texts.back());
  EXPECT_FALSE(rec.success);
}

TEST_F(JobRules, BookOf4GiBIsRefusedAndNothingIsWritten) {
  WriteFile(dest() / "book.zbk", "old book");
  for (uint64_t size : {0xFFFFFFFFull, 0x100000000ull}) {
    rec.Reset();
    SJobRequest r = Request(true, kConvertNone);
    r.pages = {Page("1.jpg", u"1.jpg", "one")};
    // The override stays set on log for both sizes; only 0x100000000 and above is refused.
    log->plannedSizeOverride = size;
    bool ok = RunJob(r);
    if (size == 0xFFFFFFFFull) {
      EXPECT_TRUE(ok);  // one byte below 4 GiB still fits
      // The accepted run replaced the book, so "old book" is written again for the refused case to
      // check against.
      WriteFile(dest() / "book.zbk", "old book");
      continue;
    }
    EXPECT_FALSE(ok);
    EXPECT_EQ(rec.texts.back(), FormatText(kStatusTooLarge, Dest("book.zbk")));
    EXPECT_EQ(ReadAll(dest() / "book.zbk"), "old book");
    EXPECT_EQ(FilesUnder(dest()), 1u);
  }
}

TEST_F(JobRules, WorkerThreadReportsFinishedLastAndCanBeStopped) {
  SJobRequest r = Request(true, kConvertJpegXR);
  for (int i = 0; i < 50; ++i) r.pages.push_back(Page(std::to_string(i), u"p.jpg", "x"));
  r.backends = FakeBackends(log);
  CConversionJob job(rec);
  std::atomic<bool> sawRunningAtFinish{true};
  // Finished records IsRunning at the moment it is called; the test expects false, so the job
  // reports itself stopped before it calls Finished.
  struct FinishProbe : CRecorder {
    CConversionJob* job = nullptr;
    std::atomic<bool>* running = nullptr;
    void Finished(const SJobOutcome& outcome) override {
      running->store(job->IsRunning());
      CRecorder::Finished(outcome);
    }
  } probe;
  CConversionJob probed(probe);
  probe.job = &probed;
  probe.running = &sawRunningAtFinish;
  probe.onText = [&](const std::u16string& t) {
    // A stop asked as page 5's text shows leaves a book of exactly five pages, and the job still
    // counts as succeeded.
    if (t.find(u"[5/50]") != std::u16string::npos) probed.RequestStop();
  };
  ASSERT_TRUE(probed.Start(r));
  probed.Wait();
  EXPECT_FALSE(probed.IsRunning());
  EXPECT_FALSE(sawRunningAtFinish.load());
  EXPECT_TRUE(probed.Succeeded());
  EXPECT_EQ(ReadFakeBook(dest() / "book.zbk").size(), 5u);
  // A second job on the same object runs from a fresh stop flag.
  ASSERT_TRUE(job.Start(r));
  job.Wait();
  // The full run puts a 50-page book in place of the 5-page one.
  EXPECT_EQ(ReadFakeBook(dest() / "book.zbk").size(), 50u);
}

TEST(StartChecks, RefusalsAndTargetPath) {
  SAppSettings s;
  // An absolute folder, a trailing slash allowed, is accepted once there is at least one page.
  s.sDestPathName = u"/books/";
  EXPECT_EQ(CheckStart(s, 0), StartRefusal::NoPages);
  EXPECT_EQ(CheckStart(s, 1), StartRefusal::None);
  // Empty, plain relative, tilde and dot-relative folders are all refused alike.
  for (const char16_t* bad : {u"", u"books", u"~/books", u"./x"}) {
    s.sDestPathName = bad;
    EXPECT_EQ(CheckStart(s, 1), StartRefusal::NoDestFolder);
  }
  EXPECT_EQ(RefusalText(StartRefusal::NoDestFolder), u"대상 폴더를 지정해 주세요.");
  s.sDestPathName = u"/books";
  s.bArchiveZBK = 0;
  // Neither binding nor a conversion is chosen, so there is nothing to do.
  s.nImageConvert = 0;
  EXPECT_EQ(CheckStart(s, 1), StartRefusal::NoMode);
  s.nImageConvert = -1;  // an unselected conversion combo reads as "no conversion"
  EXPECT_EQ(CheckStart(s, 1), StartRefusal::NoMode);
  s.nImageConvert = 1;
  s.bImageResize = 1;
  for (auto [w, h] : {std::pair{0, 960}, {1280, 0}, {-5, -5}}) {
    s.nImageResizeW = w;
    s.nImageResizeH = h;
    EXPECT_EQ(CheckStart(s, 1), StartRefusal::BadBox);
  }
  EXPECT_EQ(RefusalText(StartRefusal::BadBox), u"크기를 1 이상으로 지정해 주세요.");
  s.bImageResize = 0;
  EXPECT_EQ(CheckStart(s, 1), StartRefusal::None);

  // ".zbk" is appended unless the name already ends with it in any case, so "book.zip" becomes
  // "book.zip.zbk"; a relative folder gives an empty path.
  EXPECT_EQ(BuildTargetPath(u"/b", u"book"), fs::path("/b/book.zbk"));
  EXPECT_EQ(BuildTargetPath(u"/b/", u"Book.ZBK"), fs::path("/b/Book.ZBK"));
  EXPECT_EQ(BuildTargetPath(u"/b", u"book.zip"), fs::path("/b/book.zip.zbk"));
  EXPECT_EQ(BuildTargetPath(u"b", u"book"), fs::path());
  // Seconds are shown with one decimal (12.345 gives 12.3); without a target only the time is
  // shown; left-out pages add their count and the last name, kept as given, "%d" included.
  EXPECT_EQ(CompletionText(true, "/b/book.zbk", 12.345), u"변환 완료: /b/book.zbk (12.3sec)");
  EXPECT_EQ(CompletionText(false, {}, 0.04), u"변환 완료: 0.0sec");
  EXPECT_EQ(CompletionText(true, "/b/book.zbk", 1, 3, u"a\\%d.jpg"),
            u"변환 완료: /b/book.zbk (1.0sec) - 빠진 페이지 3개 (마지막: a\\%d.jpg)");
}

// Whatever holds the book's name is asked about, but for an empty file; a folder is
// never replaced, so nothing is asked.
TEST_F(JobRules, OverwriteQuestionForWhateverHoldsTheBooksName) {
  // No file, an empty file or a folder raises no question; a file with any bytes does.
  EXPECT_FALSE(NeedsOverwriteQuestion(dest() / "none.zbk"));
  WriteFile(dest() / "empty.zbk", "");
  EXPECT_FALSE(NeedsOverwriteQuestion(dest() / "empty.zbk"));
  WriteFile(dest() / "full.zbk", "x");
  EXPECT_TRUE(NeedsOverwriteQuestion(dest() / "full.zbk"));
  EXPECT_FALSE(NeedsOverwriteQuestion(dest()));
  // Pipes and sockets holding the name are asked about.
  for (NameHolder holder : {NameHolder::Pipe, NameHolder::Socket}) {
    const fs::path target = dest() / (std::string(NameHolderText(holder)) + ".zbk");
    ASSERT_TRUE(MakeNameHolder(holder, target));
    EXPECT_TRUE(NeedsOverwriteQuestion(target)) << NameHolderText(holder);
  }
  const std::pair<const char*, fs::path> links[] = {
      {"folder link.zbk", dest()}, {"empty file link.zbk", dest() / "empty.zbk"}, {"dangling link.zbk", dest() / "none"}};
  for (const auto& [name, leadsTo] : links) {
    // A link is asked about whatever it leads to, even a folder, an empty file or nothing.
    fs::create_symlink(leadsTo, dest() / name);
    EXPECT_TRUE(NeedsOverwriteQuestion(dest() / name)) << name;
  }
}

// A page that the stop ends inside its decode is neither reported nor kept: the job
// ends as if the stop had come before it.
TEST_F(JobRules, APageEndedByTheStopIsNeitherReportedNorKept) {
  struct CHolding : CFakeConverter {
    PageOutcome Convert(const fs::path& source, const fs::path& output, const SConvertParams& p) override {
      if (ReadAll(source) != "hold") return CFakeConverter::Convert(source, output, p);
      // Only the "hold" page waits, up to 500 times 10 ms, for the stop; it reports Stopped if the
      // stop came, otherwise an open failure.
      for (int i = 0; i < 500 && !(p.stop && p.stop->load()); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      return p.stop && p.stop->load() ? PageOutcome::Stopped : PageOutcome::OpenFailed;
    }
  };
  for (bool binding : {true, false}) {
    fs::remove_all(dest());
    fs::create_directories(dest());
    rec.Reset();
    SJobRequest r = Request(binding, kConvertJpeg);
    r.pages = {Page("1", u"1.jpg", "one"), Page("2", u"2.jpg", "hold"), Page("3", u"3.jpg", "three")};
    r.backends = [this] {
      SJobBackends b;
      b.book = std::make_unique<CFakeBook>(log);
      b.converter = std::make_unique<CHolding>();
      return b;
    };
    std::atomic<bool> stop{false};
    rec.onText = [&](const std::u16string& t) {
      // Set as page 2's text shows, while that page is still held inside its conversion.
      if (t.find(u"[2/3]") != std::u16string::npos) stop = true;
    };
    EXPECT_TRUE(CConversionJob::Run(r, rec, stop));
    // No error and nothing left out: the stopped page is not counted as a failed page.
    EXPECT_EQ(rec.lastError, u"");
    EXPECT_EQ(rec.outcome.pagesLeftOut, 0u);
    if (binding) {
      EXPECT_EQ(BookNames(), std::vector<std::u16string>{u"1.jpg"});
    } else {
      EXPECT_EQ(FilesUnder(dest()), 1u);
      EXPECT_TRUE(fs::exists(dest() / "1.jpg"));
    }
  }
}

// An abandoned job (the program is being ended) stops as a Stop does but puts no book
// in place: the earlier one stays, and no temporary file is left.
TEST_F(JobRules, AnAbandonedJobPutsNoBookInPlace) {
  WriteFile(dest() / "book.zbk", "old book");
  SJobRequest r = Request(true, kConvertJpeg);
  for (int i = 0; i < 10; ++i) r.pages.push_back(Page(std::to_string(i), u"p.jpg", "x"));
  r.backends = FakeBackends(log);
  CConversionJob job(rec);
  rec.onText = [&](const std::u16string& t) {
    // Abandoned as page 3's text shows: page 4 never starts, the old book stays and the work
    // folder is emptied.
    if (t.find(u"[3/10]") != std::u16string::npos) job.Abandon();
  };
  ASSERT_TRUE(job.Start(r));
  job.Wait();
  EXPECT_FALSE(rec.Saw(u"영상 변환: p.jpg [4/10]"));
  EXPECT_EQ(ReadAll(dest() / "book.zbk"), "old book");
  EXPECT_EQ(FilesUnder(dest()), 1u);
  EXPECT_EQ(FilesUnder(work()), 0u);
  // The next job of the same object runs whole.
  rec.onText = nullptr;
  ASSERT_TRUE(job.Start(r));
  job.Wait();
  EXPECT_EQ(ReadFakeBook(dest() / "book.zbk").size(), 10u);
}

// A stop signal that came before a job started gives that job up from its start, also
// when the job's object was told of the signals after it came: the program is being
// ended, whatever the thread that started the job had heard of it.
TEST_F(JobRules, AJobStartedAfterAStopSignalPutsNoBookInPlace) {
  for (bool toldAfterTheSignal : {false, true}) {
    rec.Reset();
    WriteFile(dest() / "book.zbk", "old book");
    SJobRequest r = Request(true, kConvertJpeg);
    r.pages = {Page("1", u"1.jpg", "one"), Page("2", u"2.jpg", "two")};
    r.backends = FakeBackends(log);
    // Installed anew for each order, so each iteration receives its own signal.
    CStopSignals signals;
    ASSERT_TRUE(signals.Install());
    CConversionJob job(rec);
    if (!toldAfterTheSignal) job.AbandonOnStopSignals(signals);
    // Raised before Start, in one iteration after the job was told of the signals and in the other
    // before it.
    ASSERT_EQ(raise(SIGTERM), 0);
    if (toldAfterTheSignal) job.AbandonOnStopSignals(signals);
    ASSERT_TRUE(job.Start(r));
    job.Wait();
    // Given up from its start: not even the first page's text is shown.
    EXPECT_TRUE(rec.outcome.abandoned) << toldAfterTheSignal;
    EXPECT_FALSE(rec.Saw(u"영상 변환: 1.jpg [1/2]")) << toldAfterTheSignal;
    EXPECT_EQ(ReadAll(dest() / "book.zbk"), "old book") << toldAfterTheSignal;
    EXPECT_EQ(FilesUnder(dest()), 1u) << toldAfterTheSignal;
    EXPECT_EQ(FilesUnder(work()), 0u) << toldAfterTheSignal;
  }
}
