// Jobs that make real books, read back with the test-side book reader.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <set>

#include "JobTestSupport.h"
#include "ZbkReader.h"
#include "../../container/VornTestUtil.h"
#include "app/StartChecks.h"
#include "app/PageList.h"
#include "platform/StopSignals.h"
#include "tests/support/Bounded.h"
#include "tests/support/ChildRun.h"
#include "tests/support/NameHolders.h"
#include "tests/support/SyncHook.h"

using namespace tomelet;
using namespace tomelet::test;

namespace {

class JobBook : public ::testing::Test, public CJobFixture {
 protected:
  // The real book; pages are converted by the stand-in converter.
  bool RunJob(SJobRequest& r, std::atomic<bool>* stopFlag = nullptr) {
    r.backends = [] {
      SJobBackends b = MakeDefaultBackends();
      b.converter = std::make_unique<CFakeConverter>();
      return b;
    };
    std::atomic<bool> stop{false};
    return CConversionJob::Run(r, rec, stopFlag ? *stopFlag : stop);
  }
  SZbkBook Book() {
    CZbkReader reader;
    auto book = reader.Read(ReadAll(dest() / "book.zbk"));
    EXPECT_TRUE(book) << reader.error();
    return book ? *book : SZbkBook{};
  }
  size_t FilesIn(const fs::path& p) {
    size_t n = 0;
    for (auto& e : fs::recursive_directory_iterator(p))
      if (e.is_regular_file()) ++n;
    return n;
  }
  CRecorder rec;
};

std::set<std::string> NamesIn(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename());
  return names;
}

}  // namespace

TEST_F(JobBook, BindOnlyPagesAreByteEqualWithEveryMetadataText) {
  std::string big(70000, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + i / 300);
  SJobRequest r = Request(true, kConvertNone);
  r.pages = {Page("a.jpg", u"f\\a.jpg", big), Page("empty.png", u"f\\empty.png", ""),
             Page("c.gif", u"한글 이름.gif", "GIF89a...")};
  WriteFile(in() / "cover.jpeg", "cover bytes");
  r.settings.bInsertTitlePage = 1;
  r.settings.sTitlePageImage = Utf16FromPath(in() / "cover.jpeg");
  r.direction = 2;
  for (int i = 0; i < 16; ++i) r.settings.UUID[i] = static_cast<uint8_t>(0xA0 + i);
  const char* keys[] = {"TITL", "ISBN", "WRTR", "PUBL", "DATE", "GENR", "COPY", "LINK", "MAKR", "COMT"};
  auto texts = r.settings.InfoTexts();
  for (size_t i = 0; i < texts.size(); ++i) *texts[i] = u" 값 " + Utf8ToUtf16(keys[i]);
  ASSERT_TRUE(RunJob(r));
  SZbkBook book = Book();
  ASSERT_EQ(book.pages.size(), 4u);
  EXPECT_EQ(book.pages[0].name, u"##first.jpeg");
  EXPECT_EQ(book.pages[0].bytes, "cover bytes");
  EXPECT_EQ(book.pages[1].name, u"f\\a.jpg");
  EXPECT_EQ(book.pages[1].bytes, big);
  EXPECT_EQ(book.pages[2].bytes, "");
  EXPECT_EQ(book.pages[3].name, u"한글 이름.gif");
  EXPECT_TRUE(book.pages[3].hasTime);
  EXPECT_FALSE(book.scrambled);
  EXPECT_EQ(book.Number("DIRE"), 2u);
  EXPECT_EQ(book.head["UUID"], std::string(reinterpret_cast<const char*>(r.settings.UUID.data()), 16));
  for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(book.Text(keys[i]), *texts[i]) << keys[i];
  std::vector<std::string> order = {"GUID", "UUID", "FTIM", "DIRE"};
  order.insert(order.end(), std::begin(keys), std::end(keys));
  EXPECT_EQ(book.headOrder, order);
  EXPECT_EQ(FilesIn(dest()), 1u);
  // The container's own reader agrees, page for page against the source files.
  auto script = vorntest::ReadBookWithScript(
      dest() / "book.zbk", {{"##first.jpeg", in() / "cover.jpeg"}, {"f\\a.jpg", in() / "a.jpg"},
                            {"f\\empty.png", in() / "empty.png"}, {"한글 이름.gif", in() / "c.gif"}});
  EXPECT_EQ(script.status, 0) << script.output;
}

TEST_F(JobBook, ScrambledBookWithoutDirectionOrTexts) {
  SJobRequest r = Request(true, kConvertNone);
  r.pages = {Page("a.jpg", u"a.jpg", std::string(300, '\0')), Page("b.jpg", u"b.jpg", "xyz")};
  r.settings.bEncryptFile = 1;
  r.direction = 0;
  ASSERT_TRUE(RunJob(r));
  SZbkBook book = Book();
  EXPECT_TRUE(book.scrambled);
  EXPECT_EQ(book.headOrder, (std::vector<std::string>{"GUID", "UUID", "FTIM", "ENCR"}));
  ASSERT_EQ(book.pages.size(), 2u);
  EXPECT_EQ(book.pages[0].bytes, std::string(300, '\0'));  // the reader descrambled it
  EXPECT_EQ(book.pages[1].bytes, "xyz");
  // On disk the zero page reads 00 01 .. FF 00 01 ..
  std::string raw = ReadAll(dest() / "book.zbk");
  EXPECT_NE(raw.find(std::string("\x00\x01\x02\x03\x04", 5)), std::string::npos);
}

TEST_F(JobBook, BindAndConvertPagesEqualTheConvertOnlyOutputs) {
  std::vector<SFileInfo> pages = {Page("1.png", u"c\\1.png", "one"), Page("2.bmp", u"c\\2.bmp", "two"),
                                  Page("3.png", u"c\\1.png", "three")};
  for (int mode : {kConvertJpegXR, kConvertJpeg}) {
    fs::remove_all(dest());
    fs::create_directories(dest() / "out");
    SJobRequest convert = Request(false, mode);
    convert.pages = {pages[0], pages[1]};
    convert.destFolder = dest() / "out";
    ASSERT_TRUE(RunJob(convert));
    SJobRequest both = Request(true, mode);
    both.pages = pages;
    ASSERT_TRUE(RunJob(both));
    SZbkBook book = Book();
    ASSERT_EQ(book.pages.size(), 3u);
    std::string ext = mode == kConvertJpeg ? "jpg" : "hdp";
    EXPECT_EQ(book.pages[0].name, Utf8ToUtf16("c\\1." + ext));
    EXPECT_EQ(book.pages[0].bytes, ReadAll(dest() / "out/c" / ("1." + ext)));
    EXPECT_EQ(book.pages[1].bytes, ReadAll(dest() / "out/c" / ("2." + ext)));
    EXPECT_EQ(book.pages[2].name, book.pages[0].name);  // same output name, both kept
    EXPECT_NE(book.pages[2].bytes, book.pages[0].bytes);
    EXPECT_TRUE(fs::is_empty(work()));
  }
}

// Not one page of the list went into the book: the pages could not be decoded (junk
// named as images, read by the real decoders), were gone when their turn came, or
// only the first- and last-page images could be bound. No book is put in place: an
// earlier one stays byte for byte, with none nothing is made, nothing hidden is left,
// and the job fails with a text that says why, never the completion text. One page of
// the list that binds makes a book of it and the two images.
TEST_F(JobBook, NoPageOfTheListBoundWritesNoBook) {
  enum class Pages { Junk, Gone, OneBinds };
  struct SCase {
    const char* what;
    int mode;
    Pages pages;
    bool images;  // the first- and last-page images on, both readable
  };
  const SCase cases[] = {
      {"junk pages, JPEG", kConvertJpeg, Pages::Junk, false},
      {"junk pages, JPEG XR, with the first and last images", kConvertJpegXR, Pages::Junk, true},
      {"pages gone, JPEG", kConvertJpeg, Pages::Gone, false},
      {"pages gone, as they are", kConvertNone, Pages::Gone, false},
      {"pages gone, as they are, with the first and last images", kConvertNone, Pages::Gone, true},
      {"one page binds, JPEG, with the first and last images", kConvertJpeg, Pages::OneBinds, true},
      {"one page binds, as they are, with the first and last images", kConvertNone, Pages::OneBinds, true},
  };
  const std::string earlier = "earlier book, not to be lost";
  for (const SCase& c : cases) {
    for (size_t workers : {1, 8}) {
      for (bool earlierBook : {true, false}) {
        const std::string what = std::string(c.what) + ", " + std::to_string(workers) + " workers" +
                                 (earlierBook ? ", earlier book" : ", no earlier book");
        for (const auto& e : fs::directory_iterator(dest())) fs::remove_all(e.path());
        rec.Reset();
        if (earlierBook) WriteFile(dest() / "book.zbk", earlier);
        SJobRequest r = Request(true, c.mode);
        r.target = earlierBook ? dest() / "book.zbk" : BuildTargetPath(Utf16FromPath(dest()), u"");
        r.workers = workers;
        r.backends = [] { return MakeDefaultBackends(); };
        const std::string png = ReadAll(kAppData / "pages_rgb.png");
        for (int i = 0; i < 3; ++i) {
          const std::string name = "p" + std::to_string(i) + ".png";
          const bool binds = c.pages == Pages::OneBinds && i == 1;
          r.pages.push_back(Page(name, Utf8ToUtf16(name), binds ? png : "\x89PNG\r\n\x1a\n junk, no image"));
          // Bound as they are, junk is a page like any other: the others are gone.
          if (c.pages == Pages::Gone || (c.mode == kConvertNone && !binds)) fs::remove(in() / name);
        }
        if (c.images) {
          WriteFile(in() / "cover.png", png);
          WriteFile(in() / "back.png", png);
          r.settings.bInsertTitlePage = r.settings.bInsertLastPage = 1;
          r.settings.sTitlePageImage = Utf16FromPath(in() / "cover.png");
          r.settings.sLastPageImage = Utf16FromPath(in() / "back.png");
        }
        std::atomic<bool> stop{false};
        const bool success = CConversionJob::Run(r, rec, stop);
        EXPECT_TRUE(fs::is_empty(work())) << what;

        if (c.pages == Pages::OneBinds) {
          EXPECT_TRUE(success) << what;
          ASSERT_TRUE(fs::exists(r.target)) << what;
          CZbkReader reader;
          auto book = reader.Read(ReadAll(r.target));
          ASSERT_TRUE(book) << what << ": " << reader.error();
          std::vector<std::u16string> names;
          for (const auto& page : book->pages) names.push_back(page.name);
          const std::vector<std::u16string> expected =
              c.mode == kConvertNone ? std::vector<std::u16string>{u"##first.png", u"p1.png", u"##last.png"}
                                     : std::vector<std::u16string>{u"##first.hdp", u"p1.jpg", u"##last.hdp"};
          EXPECT_EQ(names, expected) << what;
          continue;
        }
        EXPECT_FALSE(success) << what;
        EXPECT_EQ(rec.lastError, FormatText(kStatusNoPagesBound, Utf16FromPath(r.target))) << what;
        EXPECT_EQ(rec.texts.back(), rec.lastError) << what;
        EXPECT_FALSE(rec.Saw(kStatusWriting)) << what;
        EXPECT_FALSE(rec.outcome.stoppedWithoutPages) << what;
        if (earlierBook) {
          EXPECT_EQ(ReadAll(dest() / "book.zbk"), earlier) << what;
          EXPECT_EQ(NamesIn(dest()), std::set<std::string>{"book.zbk"}) << what;
        } else {
          EXPECT_EQ(NamesIn(dest()), std::set<std::string>{}) << what;
        }
      }
    }
  }
}

TEST_F(JobBook, StopAfterThreePagesGivesABookOfThree) {
  SJobRequest r = Request(true, kConvertJpegXR);
  for (int i = 0; i < 10; ++i) r.pages.push_back(Page(std::to_string(i), u"p" + Utf8ToUtf16(std::to_string(i)) + u".jpg", "x"));
  std::atomic<bool> stop{false};
  rec.onText = [&](const std::u16string& t) {
    if (t.find(u"[3/10]") != std::u16string::npos) stop = true;
  };
  ASSERT_TRUE(RunJob(r, &stop));
  SZbkBook book = Book();
  ASSERT_EQ(book.pages.size(), 3u);
  EXPECT_EQ(book.pages[2].name, u"p2.hdp");
  EXPECT_TRUE(rec.success);
}

TEST_F(JobBook, PageChangedWhileTheBookIsWrittenIsNamedAndTheOldBookKept) {
  const std::pair<const char*, std::function<void(const fs::path&)>> changes[] = {
      {"gone", [](const fs::path& p) { fs::remove(p); }},
      {"grown", [](const fs::path& p) { WriteFile(p, "two and more"); }},
      {"shrunk", [](const fs::path& p) { WriteFile(p, "t"); }},
  };
  for (const auto& [what, change] : changes) {
    rec.Reset();
    WriteFile(dest() / "book.zbk", "old book");
    SJobRequest r = Request(true, kConvertNone);
    r.pages = {Page("1.jpg", u"1.jpg", "one"), Page("2.jpg", u"d\\2.jpg", "two"), Page("3.jpg", u"3.jpg", "three")};
    rec.onText = [&, &change = change](const std::u16string& t) {
      if (t == kStatusWriting) change(in() / "2.jpg");
    };
    EXPECT_FALSE(RunJob(r)) << what;
    EXPECT_EQ(ReadAll(dest() / "book.zbk"), "old book") << what;
    EXPECT_EQ(FilesIn(dest()), 1u) << what;
    EXPECT_EQ(rec.texts.back(), FormatText(kStatusPageChanged, u"d\\2.jpg")) << what;
    EXPECT_EQ(rec.lastError, rec.texts.back());
  }
}

// The program is being ended while the book is written: the write is given up, the
// earlier book stays, and neither a temporary file nor an error is left.
TEST_F(JobBook, AbandonedWhileTheBookIsWrittenKeepsTheOldBook) {
  for (int mode : {kConvertNone, kConvertJpegXR}) {
    rec.Reset();
    WriteFile(dest() / "book.zbk", "old book");
    SJobRequest r = Request(true, mode);
    for (int i = 0; i < 4; ++i) {
      r.pages.push_back(Page(std::to_string(i) + ".jpg", Utf8ToUtf16(std::to_string(i)) + u".jpg", "x"));
      // Large but sparse: the book would take a while to write.
      fs::resize_file(r.pages.back().sPath, 48 << 20);
      r.pages.back().nSize = 48 << 20;
    }
    r.backends = [] {
      SJobBackends b = MakeDefaultBackends();
      b.converter = std::make_unique<CFakeConverter>();
      return b;
    };
    CConversionJob job(rec);
    rec.onText = [&](const std::u16string& t) {
      if (t == kStatusWriting) job.Abandon();
    };
    ASSERT_TRUE(job.Start(r)) << mode;
    job.Wait();
    EXPECT_TRUE(rec.Saw(kStatusWriting)) << mode;
    EXPECT_EQ(ReadAll(dest() / "book.zbk"), "old book") << mode;
    EXPECT_EQ(FilesIn(dest()), 1u) << mode;
    EXPECT_TRUE(rec.lastError.empty()) << mode;
    EXPECT_TRUE(fs::is_empty(work())) << mode;
  }
}

TEST_F(JobBook, TargetThatCannotBeCreated) {
  fs::create_directories(dest() / "taken.zbk");
  for (fs::path target : {dest() / "no/such/folder/book.zbk", dest() / "taken.zbk"}) {
    rec.Reset();
    SJobRequest r = Request(true, kConvertJpegXR);
    r.pages = {Page("1.jpg", u"1.jpg", "one")};
    r.target = target;
    EXPECT_FALSE(RunJob(r));
    EXPECT_EQ(rec.texts, std::vector<std::u16string>{FormatText(kStatusTargetFailed, Utf16FromPath(target))});
    EXPECT_TRUE(rec.controls.empty());
    EXPECT_TRUE(fs::is_empty(work()));
  }
  EXPECT_TRUE(fs::is_directory(dest() / "taken.zbk"));
}

// The book's target follows the rules of a page's output. What holds its name and a
// writer could not write in place (a pipe, a socket, a read-only or another user's
// older book), and a name too long for the folder, end the job at once as a target
// that cannot be created, before any page converts. A read-only book found only when
// the book is put in place fails the save. Whatever held the name stays as it was.
TEST_F(JobBook, ATargetThatMayNotBeReplacedStaysAsItWas) {
  enum class Kind { Pipe, Socket, ReadOnly, OtherUsers, TooLong, ReadOnlyAtTheEnd };
  std::string tooLong;
  for (int i = 0; i < 84; ++i) tooLong += "가";
  tooLong += ".zbk";  // 256 bytes
  struct SCase {
    const char* what;
    Kind kind;
  };
  for (const SCase& c : {SCase{"named pipe", Kind::Pipe}, SCase{"socket", Kind::Socket},
                         SCase{"read-only book", Kind::ReadOnly}, SCase{"another user's book", Kind::OtherUsers},
                         SCase{"name too long", Kind::TooLong}, SCase{"read-only at the end", Kind::ReadOnlyAtTheEnd}}) {
    for (const auto& e : fs::directory_iterator(dest())) fs::remove_all(e.path());
    const fs::path target = dest() / (c.kind == Kind::TooLong ? tooLong : std::string("book.zbk"));
    if (c.kind == Kind::Pipe || c.kind == Kind::Socket) {
      ASSERT_TRUE(MakeNameHolder(c.kind == Kind::Pipe ? NameHolder::Pipe : NameHolder::Socket, target)) << c.what;
    } else if (c.kind != Kind::TooLong) {
      WriteFile(target, "old book");
      ASSERT_EQ(chmod(target.c_str(), c.kind == Kind::ReadOnly ? 0444 : 0644), 0);
    }
    if (c.kind == Kind::OtherUsers) {
      for (const fs::path& folder : {tmp.path(), in()}) ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
      for (const fs::path& folder : {dest(), work()}) ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
    }
    SJobRequest r = Request(true, kConvertJpeg);
    r.pages = {Page("1.jpg", u"1.jpg", "one"), Page("2.jpg", u"2.jpg", "two")};
    r.target = target;
    const std::string answer = InChild([&] {
      if (c.kind == Kind::OtherUsers ? !BecomeOtherUser() : !GiveUpFileOverride()) return std::string(kChildSkip);
      rec.Reset();
      if (c.kind == Kind::ReadOnlyAtTheEnd)
        rec.onText = [&](const std::u16string& text) {
          if (text == kStatusWriting) chmod(target.c_str(), 0444);
        };
      const bool success = RunJob(r);
      const std::u16string text = c.kind == Kind::ReadOnlyAtTheEnd ? FormatText(kStatusSaveFailed, Utf16FromPath(target))
                                                                   : FormatText(kStatusTargetFailed, Utf16FromPath(target));
      std::string wrong = success ? "succeeded; " : "";
      if (rec.texts.empty() || rec.texts.back() != text) wrong += "last text not the refusal; ";
      if (c.kind != Kind::ReadOnlyAtTheEnd && rec.texts.size() != 1) wrong += "pages converted; ";
      return wrong;
    });
    if (answer == kChildSkip) {
      std::printf("skipped %s: %s\n", c.what, answer.c_str());
      continue;
    }
    EXPECT_EQ(answer, "") << c.what;
    if (c.kind == Kind::Pipe || c.kind == Kind::Socket) {
      EXPECT_TRUE(NameHolderStands(c.kind == Kind::Pipe ? NameHolder::Pipe : NameHolder::Socket, target)) << c.what;
      EXPECT_EQ(FilesIn(dest()), 0u) << c.what;
    } else if (c.kind == Kind::TooLong) {
      EXPECT_EQ(FilesIn(dest()), 0u) << c.what;
    } else {
      EXPECT_EQ(ReadAll(target), "old book") << c.what;
      EXPECT_EQ(FilesIn(dest()), 1u) << c.what;
    }
  }
}

// A link to a folder at the book's path is replaced by the book; the folder is left
// alone.
TEST_F(JobBook, ALinkToAFolderAtTheBooksPathIsReplaced) {
  fs::create_directories(dest() / "folder");
  WriteFile(dest() / "folder" / "inside", "inside");
  fs::create_symlink("folder", dest() / "book.zbk");
  SJobRequest r = Request(true, kConvertNone);
  r.pages = {Page("1.jpg", u"1.jpg", "one")};
  ASSERT_TRUE(RunJob(r));
  EXPECT_EQ(fs::symlink_status(dest() / "book.zbk").type(), fs::file_type::regular);
  EXPECT_EQ(ReadAll(dest() / "folder" / "inside"), "inside");
}

// Converting and binding with no temporary folder for the converted pages says so and
// names where it would be; the older book stays.
TEST_F(JobBook, WithoutATemporaryFolderTheJobSaysSo) {
  for (const fs::path& root : {fs::path(), dest() / "no such folder"}) {
    rec.Reset();
    WriteFile(dest() / "book.zbk", "old book");
    SJobRequest r = Request(true, kConvertJpeg);
    r.pages = {Page("1.jpg", u"1.jpg", "one")};
    r.workRoot = root;
    EXPECT_FALSE(RunJob(r));
    const fs::path where = root.empty() ? TempDirectory() : root;
    EXPECT_EQ(rec.texts, std::vector<std::u16string>{FormatText(kStatusTempFolderFailed, Utf16FromPath(where))});
    EXPECT_TRUE(rec.controls.empty());
    EXPECT_EQ(ReadAll(dest() / "book.zbk"), "old book");
    EXPECT_EQ(FilesIn(dest()), 1u);
  }
}

TEST_F(JobBook, BooksOf4GiBAreRefusedWithoutWritingAnything) {
  WriteFile(dest() / "book.zbk", "old book");
  // Sparse files: their size costs no disk, and the refusal comes before any read.
  auto sparse = [&](const char* name, uint64_t size) {
    WriteFile(in() / name, "");
    fs::resize_file(in() / name, size);
    SFileInfo page;
    page.sPath = in() / name;
    page.sName = Utf8ToUtf16(name);
    return page;
  };
  const std::vector<std::vector<SFileInfo>> cases = {
      {sparse("huge.jpg", 0x100000000ull)},
      {sparse("half1.jpg", 0x80000000ull), sparse("half2.jpg", 0x80000000ull)},
  };
  for (const auto& pages : cases) {
    rec.Reset();
    SJobRequest r = Request(true, kConvertNone);
    r.pages = pages;
    EXPECT_FALSE(RunJob(r));
    EXPECT_EQ(rec.texts.back(), FormatText(kStatusTooLarge, Utf16FromPath(dest() / "book.zbk")));
    EXPECT_EQ(ReadAll(dest() / "book.zbk"), "old book");
    EXPECT_EQ(FilesIn(dest()), 1u);
  }
}

TEST_F(JobBook, DroppedArchiveBecomesABookOfItsEntries) {
  fs::copy_file(kAppData / "book.zip", in() / "book.zip");
  CPageList list(work() / "tomelet");
  list.BeginDrop();
  list.AddDropped(in() / "book.zip");
  list.Sort();
  SJobRequest r = Request(true, kConvertNone);
  r.pages = list.pages();
  ASSERT_TRUE(RunJob(r));
  SZbkBook book = Book();
  ASSERT_EQ(book.pages.size(), 3u);
  EXPECT_EQ(book.pages[0].name, u"9.gif");
  EXPECT_EQ(book.pages[0].bytes, "inner page");
  EXPECT_EQ(book.pages[1].name, u"a\\1.jpg");
  EXPECT_EQ(book.pages[1].bytes, "first page");
  EXPECT_EQ(book.pages[2].name, u"a\\2.PNG");
  EXPECT_EQ(book.pages[2].bytes, "second page, a bit longer");
}

namespace {

// Converts as the stand-in does, but a page whose bytes are "hold" waits in its
// conversion until the job's stop ends it, as a page in the decode helper does.
class CHoldingConverter : public CFakeConverter {
 public:
  explicit CHoldingConverter(std::atomic<bool>& holding) : holding_(holding) {}
  PageOutcome Convert(const fs::path& source, const fs::path& output, const SConvertParams& p) override {
    if (ReadAll(source) != "hold") return CFakeConverter::Convert(source, output, p);
    holding_ = true;
    // The deadline only ends a test whose stop never comes.
    for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
         !(p.stop && p.stop->load()) && std::chrono::steady_clock::now() < end;)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return p.stop && p.stop->load() ? PageOutcome::Stopped : PageOutcome::OpenFailed;
  }

 private:
  std::atomic<bool>& holding_;
};

}  // namespace

// A stop that comes before any page is bound writes no book: an empty one would only
// take the earlier book's place. The earlier book stays byte for byte; with none (a
// book named by an empty file name, itself a hidden name) nothing is created; the
// last text says that the job was stopped and nothing written. A first-page image
// bound before the stop is no page of the list and makes no book either. A stop after
// a page was bound writes the pages so far.
TEST_F(JobBook, AStopBeforeAnyPageIsBoundWritesNoBook) {
  struct SCase {
    const char* what;
    int mode;
    const char* firstPage;  // "hold": the page converts until the stop ends it
    bool earlierBook;
    size_t workers;
    bool firstImage = false;  // a first-page image converts before the first page
  };
  const SCase cases[] = {
      {"converting, 8 workers, earlier book", kConvertJpeg, "hold", true, 8},
      {"converting, 1 worker, earlier book", kConvertJpeg, "hold", true, 1},
      {"converting, 8 workers, empty name", kConvertJpegXR, "hold", false, 8},
      {"converting, 1 worker, empty name", kConvertJpegXR, "hold", false, 1},
      {"converting, first-page image, 8 workers, earlier book", kConvertJpeg, "hold", true, 8, true},
      {"converting, first-page image, 1 worker, earlier book", kConvertJpegXR, "hold", true, 1, true},
      {"converting, first-page image, 8 workers, empty name", kConvertJpegXR, "hold", false, 8, true},
      {"binding as they are, earlier book", kConvertNone, "one", true, 1},
      {"binding as they are, empty name", kConvertNone, "one", false, 1},
      {"stop after the first page, 8 workers", kConvertJpeg, "one", true, 8},
      {"stop after the first page, 1 worker", kConvertJpeg, "one", true, 1},
  };
  for (const SCase& c : cases) {
    for (const auto& e : fs::directory_iterator(dest())) fs::remove_all(e.path());
    rec.Reset();
    const std::string earlier = "earlier book, not to be lost";
    if (c.earlierBook) WriteFile(dest() / "book.zbk", earlier);
    const bool afterFirst = c.mode != kConvertNone && std::string(c.firstPage) != "hold";
    SJobRequest r = Request(true, c.mode);
    r.target = c.earlierBook ? dest() / "book.zbk" : BuildTargetPath(Utf16FromPath(dest()), u"");
    r.workers = c.workers;
    r.pages = {Page("1.jpg", u"1.jpg", c.firstPage), Page("2.jpg", u"2.jpg", afterFirst ? "hold" : "two"),
               Page("3.jpg", u"3.jpg", "three"), Page("4.jpg", u"4.jpg", "four")};
    if (c.firstImage) {
      WriteFile(in() / "cover.jpg", "cover");
      r.settings.bInsertTitlePage = 1;
      r.settings.sTitlePageImage = Utf16FromPath(in() / "cover.jpg");
    }
    std::atomic<bool> holding{false};
    r.backends = [&holding] {
      SJobBackends b = MakeDefaultBackends();
      b.converter = std::make_unique<CHoldingConverter>(holding);
      return b;
    };
    CConversionJob job(rec);
    // Binding as they are, no page converts: the stop comes with the job's first text.
    if (c.mode == kConvertNone)
      rec.onText = [&job](const std::u16string& t) {
        if (t.rfind(u"변환(", 0) == 0) job.RequestStop();
      };
    ASSERT_TRUE(job.Start(r)) << c.what;
    if (c.mode != kConvertNone) {
      ASSERT_TRUE(WaitUntil([&holding] { return holding.load(); })) << c.what;
      job.RequestStop();
    }
    job.Wait();

    EXPECT_TRUE(rec.success) << c.what;
    EXPECT_EQ(rec.outcome.stoppedWithoutPages, !afterFirst) << c.what;
    EXPECT_TRUE(fs::is_empty(work())) << c.what;
    if (afterFirst) {
      SZbkBook book = Book();
      ASSERT_EQ(book.pages.size(), 1u) << c.what;
      EXPECT_EQ(book.pages[0].name, c.mode == kConvertJpeg ? u"1.jpg" : u"1.hdp") << c.what;
      EXPECT_EQ(NamesIn(dest()), std::set<std::string>{"book.zbk"}) << c.what;
      continue;
    }
    EXPECT_EQ(rec.texts.back(), FormatText(kStatusStoppedNoPages, Utf16FromPath(r.target))) << c.what;
    EXPECT_FALSE(rec.Saw(kStatusWriting)) << c.what;
    EXPECT_TRUE(rec.lastError.empty()) << c.what;
    if (c.earlierBook) {
      EXPECT_EQ(ReadAll(dest() / "book.zbk"), earlier) << c.what;
      EXPECT_EQ(NamesIn(dest()), std::set<std::string>{"book.zbk"}) << c.what;
    } else {
      EXPECT_EQ(NamesIn(dest()), std::set<std::string>{}) << c.what;
    }
  }
}

// A stop signal (sent with kill()) while the book is written gives the book up from
// the signal's handler until the book has taken the earlier one's place. During the
// book's final sync, the last long wait before that, the earlier book stays; during the
// folder's sync, after the rename, the book is in place and the job is not given up:
// its end tells the book written.
TEST_F(JobBook, AStopSignalGivesTheBookUpUntilItIsInPlace) {
  struct SCase {
    const char* what;
    int mode;
    bool afterTheRename;  // at the folder's sync, else at the book's own
  };
  const SCase cases[] = {
      {"the book's sync, binding as they are", kConvertNone, false},
      {"the book's sync, converting", kConvertJpeg, false},
      {"the folder's sync", kConvertNone, true},
  };
  const fs::path folder = fs::canonical(dest());
  for (const SCase& c : cases) {
    rec.Reset();
    WriteFile(dest() / "book.zbk", "old book");
    SJobRequest r = Request(true, c.mode);
    r.pages = {Page("1.jpg", u"1.jpg", "one"), Page("2.jpg", u"2.jpg", "two")};
    r.backends = [] {
      SJobBackends b = MakeDefaultBackends();
      b.converter = std::make_unique<CFakeConverter>();
      return b;
    };
    CStopSignals signals;
    ASSERT_TRUE(signals.Install());
    std::atomic<bool> signalled{false};
    const CSyncHook hook([&](int fd) {
      const fs::path synced = PathOfDescriptor(fd);
      const bool now = c.afterTheRename ? synced == folder : synced.filename().string().rfind(".book.zbk.", 0) == 0;
      if (signalled || !now) return;
      signalled = true;
      if (c.afterTheRename) {
        EXPECT_NE(ReadAll(dest() / "book.zbk"), "old book") << c.what;
      }
      ASSERT_EQ(kill(getpid(), SIGTERM), 0);
      // Whichever thread takes it, its handler has run once the descriptor is readable.
      ASSERT_TRUE(ReadableWithin(signals.Fd())) << c.what;
    });
    CConversionJob job(rec);
    job.AbandonOnStopSignals(signals);
    ASSERT_TRUE(job.Start(r)) << c.what;
    ASSERT_TRUE(WaitUntil([&] { return !job.IsRunning(); })) << c.what;
    job.Wait();
    EXPECT_TRUE(signalled) << c.what;
    EXPECT_EQ(signals.Take(), SIGTERM) << c.what;
    EXPECT_TRUE(rec.Saw(kStatusWriting)) << c.what;
    EXPECT_EQ(rec.outcome.abandoned, !c.afterTheRename) << c.what;
    EXPECT_TRUE(rec.lastError.empty()) << c.what;
    if (c.afterTheRename) {
      EXPECT_TRUE(rec.success) << c.what;
      ASSERT_EQ(Book().pages.size(), 2u) << c.what;
    } else {
      EXPECT_EQ(ReadAll(dest() / "book.zbk"), "old book") << c.what;
    }
    EXPECT_EQ(NamesIn(dest()), std::set<std::string>{"book.zbk"}) << c.what;
    EXPECT_TRUE(fs::is_empty(work())) << c.what;
  }
}

// A name of 255 bytes, the longest a folder holds, is placed: a converted page's and
// the book's.
TEST_F(JobBook, NamesOfTheLongestLegalLengthArePlaced) {
  std::string longest;
  for (int i = 0; i < 83; ++i) longest += "가";
  longest += "ab.";  // 252 bytes, and an extension of three
  ASSERT_EQ(longest.size() + 3, 255u);
  for (bool binding : {false, true}) {
    for (const auto& e : fs::directory_iterator(dest())) fs::remove_all(e.path());
    rec.Reset();
    SJobRequest r = Request(binding, binding ? kConvertNone : kConvertJpeg);
    r.pages = {Page("1.png", Utf8ToUtf16(longest + "png"), "one")};
    const std::string placed = longest + (binding ? "zbk" : "jpg");
    r.target = dest() / placed;
    EXPECT_TRUE(RunJob(r)) << binding << " " << Utf16ToUtf8(rec.lastError);
    EXPECT_EQ(NamesIn(dest()), std::set<std::string>{placed}) << binding;
    if (binding) {
      CZbkReader reader;
      auto book = reader.Read(ReadAll(dest() / placed));
      ASSERT_TRUE(book) << reader.error();
      ASSERT_EQ(book->pages.size(), 1u);
      EXPECT_EQ(book->pages[0].bytes, "one");
    } else {
      EXPECT_NE(ReadAll(dest() / placed).find("|one"), std::string::npos);
    }
  }
}
