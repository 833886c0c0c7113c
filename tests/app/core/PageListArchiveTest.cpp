// Archives in the page list. Fixtures: tests/data/app/make_archives.sh.
#include <gtest/gtest.h>

#include "JobTestSupport.h"
#include "TestFiles.h"
#include "ZbkReader.h"

#include <fstream>
#include <iterator>

#include "app/TempFolders.h"
#include "app/Md5.h"
#include "app/PageList.h"
#include "app/StartChecks.h"
#include "platform/Path.h"
#include "platform/Text.h"

using namespace tomelet;
namespace fs = std::filesystem;

namespace {

const fs::path& kData = test::kAppData;
using test::ReadAll;

class PageListArchive : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp.Create("tomelet-test-"));
    extract = tmp.path() / "tomelet";
  }
  // The fixture copied into the scratch folder, so its path is known.
  fs::path Copy(const char* name) {
    fs::copy_file(kData / name, tmp.path() / name);
    return tmp.path() / name;
  }
  std::vector<std::u16string> Names(const CPageList& list) {
    std::vector<std::u16string> names;
    for (const auto& p : list.pages()) names.push_back(p.sName);
    return names;
  }
  CPrivateTempFolder tmp;
  fs::path extract;
};

}  // namespace

TEST_F(PageListArchive, EntriesAreExtractedUnderTheirDigestNames) {
  fs::path zip = Copy("book.zip");
  CPageList list(extract);
  list.AddFile(zip);
  list.Sort();
  ASSERT_EQ(Names(list), (std::vector<std::u16string>{u"9.gif", u"a\\1.jpg", u"a\\2.PNG"}));
  std::u16string zipText = Utf16FromPath(zip);
  const SFileInfo& one = list.pages()[1];
  EXPECT_EQ(one.sPath, extract / (Md5HexOfWideString(zipText + u"|a\\1.jpg") + ".jpg"));
  EXPECT_EQ(ReadAll(one.sPath), "first page");
  EXPECT_EQ(one.nSize, 10);
  EXPECT_EQ(list.pages()[2].sPath.extension(), ".PNG");
  EXPECT_EQ(list.pages()[2].nSize, 25);
  // The nested archive's entries are keyed by its own extracted file.
  fs::path nested = extract / (Md5HexOfWideString(zipText + u"|nested.zip") + ".zip");
  EXPECT_TRUE(fs::exists(nested));
  EXPECT_EQ(list.pages()[0].sPath, extract / (Md5HexOfWideString(Utf16FromPath(nested) + u"|9.gif") + ".gif"));
  // Entries that are not pages are extracted and not listed.
  EXPECT_TRUE(fs::exists(extract / (Md5HexOfWideString(zipText + u"|notes.txt") + ".txt")));
  EXPECT_TRUE(list.TakeMessages().empty());
  // The same drop again lists nothing twice.
  list.AddFile(zip);
  EXPECT_EQ(list.size(), 3u);
}

TEST_F(PageListArchive, NestingStopsAfterEightLevelsAndSaysSo) {
  CPageList list(extract);
  std::vector<std::u16string> status;
  list.onStatus = [&](const std::u16string& t) { status.push_back(t); };
  list.AddFile(Copy("deep.zip"));
  list.Sort();
  std::vector<std::u16string> expected;
  for (int i = 0; i < kMaxArchiveDepth; ++i) expected.push_back(u"level" + Utf8ToUtf16(std::to_string(i)) + u".jpg");
  EXPECT_EQ(Names(list), expected);
  // The archive left closed is named as the archive holding it names it.
  EXPECT_EQ(status, std::vector<std::u16string>{u"압축 파일(z8.zip)은 너무 깊이 중첩되어 있어 열지 않았습니다."});
  EXPECT_TRUE(list.TakeMessages().empty());
}

// Entries that cannot be extracted are pages all the same, so that the job that
// reaches them reports them; none of their bytes may pass for the page.
TEST_F(PageListArchive, EntriesThatCannotBeExtractedAreListedWithoutTheirBytes) {
  for (const char* name : {"damaged.zip", "unextractable.zip"}) {
    SCOPED_TRACE(name);
    fs::path zip = Copy(name);
    CPageList list(extract);
    list.AddFile(zip);
    list.Sort();
    for (const SFileInfo& page : list.pages()) {
      EXPECT_EQ(fs::exists(page.sPath), page.sName == u"good.jpg") << Utf16ToUtf8(page.sName);
      EXPECT_EQ(page.sPath, extract / (Md5HexOfWideString(Utf16FromPath(zip) + u"|" + page.sName) + ".jpg"));
    }
    if (std::string(name) == "damaged.zip") {
      EXPECT_EQ(Names(list), (std::vector<std::u16string>{u"bad.jpg", u"good.jpg"}));
      EXPECT_TRUE(list.TakeMessages().empty());
      continue;
    }
    // Encrypted, compressed with bzip2, a CRC that does not match.
    EXPECT_EQ(Names(list), (std::vector<std::u16string>{u"bad.jpg", u"good.jpg", u"locked.jpg", u"packed.jpg"}));
    EXPECT_EQ(list.pages()[2].nSize, 11);  // the size the archive gives
    // A nested archive that cannot be extracted is named by its entry name.
    EXPECT_EQ(list.TakeMessages(), std::vector<std::u16string>{u"압축 파일(inner.zip)을 열 수 없습니다."});
  }
}

// A converting job names each such page as it fails; binding them as they are says
// nothing per page, so the job's outcome counts them for the final status.
TEST_F(PageListArchive, AJobReportsTheEntriesThatCannotBeExtracted) {
  CPageList list(extract);
  list.AddFile(Copy("unextractable.zip"));
  list.Sort();
  for (bool binding : {false, true}) {
    SCOPED_TRACE(binding ? "bind-only" : "convert-only");
    test::CRecorder rec;
    SJobRequest r;
    r.settings.bArchiveZBK = binding;
    r.settings.nImageConvert = binding ? kConvertNone : kConvertJpeg;
    r.destFolder = tmp.path() / "out";
    r.target = r.destFolder / "book.zbk";
    r.workRoot = tmp.path() / "work";
    fs::create_directories(r.destFolder);
    fs::create_directories(r.workRoot);
    r.pages = list.pages();
    std::atomic<bool> stop{false};
    EXPECT_TRUE(CConversionJob::Run(r, rec, stop));
    for (const char16_t* page : {u"bad.jpg", u"locked.jpg", u"packed.jpg"})
      EXPECT_EQ(rec.Saw(FormatText(kStatusOpenFailed, page)), !binding) << Utf16ToUtf8(page);
    // good.jpg holds no picture: only binding takes it.
    EXPECT_EQ(rec.outcome.pagesLeftOut, binding ? 3u : 4u);
    EXPECT_EQ(rec.outcome.lastLeftOut, u"packed.jpg");
  }
  test::CZbkReader reader;
  auto book = reader.Read(ReadAll(tmp.path() / "out" / "book.zbk"));
  ASSERT_TRUE(book) << reader.error();
  ASSERT_EQ(book->pages.size(), 1u);
  EXPECT_EQ(book->pages[0].name, u"good.jpg");
}

TEST_F(PageListArchive, EntriesSharingTheirDataAreRefused) {
  CPageList list(extract);
  list.AddFile(Copy("overlap.zip"));
  // Four directory records, one compressed stream: only the first entry gets it.
  ASSERT_EQ(Names(list), (std::vector<std::u16string>{u"1.jpg", u"2.jpg", u"3.jpg", u"4.jpg"}));
  EXPECT_EQ(fs::file_size(list.pages()[0].sPath), 65536u);
  for (size_t i = 1; i < 4; ++i) EXPECT_FALSE(fs::exists(list.pages()[i].sPath)) << i;
}

TEST_F(PageListArchive, ArchiveThatDoesNotOpenIsReported) {
  CPageList list(extract);
  std::vector<std::u16string> seen;
  list.onMessage = [&](const std::u16string& t) { seen.push_back(t); };
  list.AddFile(Copy("notzip.zip"));
  list.AddFile(tmp.path() / "missing.zip");
  EXPECT_EQ(seen, (std::vector<std::u16string>{u"압축 파일(notzip.zip)을 열 수 없습니다.",
                                               u"압축 파일(missing.zip)을 열 수 없습니다."}));
  EXPECT_EQ(list.size(), 0u);
}

TEST(PageListReserve, ATenthOfTheFileSystemAtMostOneGiB) {
  constexpr uint64_t GiB = uint64_t{1} << 30;
  EXPECT_EQ(ExtractReserve(3 * GiB), 3 * GiB / 10);
  EXPECT_EQ(ExtractReserve(10 * GiB), GiB);
  EXPECT_EQ(ExtractReserve(2000 * GiB), GiB);
}

namespace {

// A disk of the given capacity holding `used` bytes besides what is extracted.
CPageList::SpaceProbe Disk(const fs::path& extract, uint64_t capacity, uint64_t used) {
  return [=](const fs::path&) {
    uint64_t inFolder = 0;
    std::error_code ec;
    for (const auto& item : fs::recursive_directory_iterator(extract, ec))
      if (item.is_regular_file()) inFolder += item.file_size();
    uint64_t taken = std::min(capacity, used + inFolder);
    return fs::space_info{capacity, capacity - taken, capacity - taken};
  };
}

}  // namespace

TEST_F(PageListArchive, ExtractionStopsBeforeTheReserveAndSaysWhere) {
  // 20000 bytes, 2000 of them kept free, 4500 free at the start: two of the 1000-byte
  // entries fit, the third would eat into the reserve.
  CPageList list(extract);
  std::vector<std::u16string> status;
  list.onStatus = [&](const std::u16string& t) { status.push_back(t); };
  list.SetSpaceProbeForTest(Disk(extract, 20000, 15500));
  list.BeginDrop();
  list.AddFile(Copy("sizes.zip"));
  list.AddFile(Copy("book.zip"));  // the same drop: nothing more is extracted
  EXPECT_EQ(Names(list), (std::vector<std::u16string>{u"p1.jpg", u"p2.jpg"}));
  EXPECT_EQ(status, std::vector<std::u16string>{u"임시 폴더에 남은 공간이 부족하여 압축 파일(sizes.zip) 풀기를 멈췄습니다."});
  size_t files = 0;
  for ([[maybe_unused]] const auto& item : fs::directory_iterator(extract)) ++files;
  EXPECT_EQ(files, 2u);
  EXPECT_TRUE(list.TakeMessages().empty());
  // The next drop tries again, with the room there is then.
  list.SetSpaceProbeForTest(Disk(extract, 20000, 0));
  list.BeginDrop();
  list.AddFile(tmp.path() / "book.zip");
  EXPECT_EQ(list.size(), 5u);
  EXPECT_EQ(status.size(), 1u);
}

TEST_F(PageListArchive, NamedPipesAreNotWaitedFor) {
  // A folder holding a pipe named as a picture, and a pipe named as an archive dropped
  // by itself: neither may hang the dialog thread.
  fs::create_directories(tmp.path() / "f");
  ASSERT_TRUE(test::MakeFifo(tmp.path() / "f" / "pipe.jpg"));
  ASSERT_TRUE(test::MakeFifo(tmp.path() / "pipe.zip"));
  CPageList list(extract);
  EXPECT_TRUE(test::ReturnsWithoutAWriter(tmp.path() / "f" / "pipe.jpg", [&] { list.AddDropped(tmp.path() / "f"); }));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list.pages()[0].nSize, -1);  // listed, its size unknown
  EXPECT_TRUE(test::ReturnsWithoutAWriter(tmp.path() / "pipe.zip", [&] { list.AddDropped(tmp.path() / "pipe.zip"); }));
  EXPECT_EQ(list.TakeMessages(), std::vector<std::u16string>{u"압축 파일(pipe.zip)을 열 수 없습니다."});
}

TEST_F(PageListArchive, NothingIsExtractedWithoutAnAbsoluteFolder) {
  fs::path zip = Copy("book.zip");
  for (const char* folder : {"", "tomelet-relative-extract"}) {
    CPageList list(folder);
    list.AddFile(zip);
    EXPECT_EQ(list.size(), 0u) << folder;
    std::error_code ec;
    EXPECT_FALSE(fs::exists("tomelet-relative-extract", ec));
    fs::remove_all("tomelet-relative-extract", ec);
  }
}
