// Archives in the page list. Fixtures: tests/data/app/make_archives.sh.
#include <gtest/gtest.h>

#include "TestFiles.h"

#include <fstream>
#include <iterator>

#include "app/Helpers.h"
#include "app/Md5.h"
#include "app/PageList.h"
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

TEST_F(PageListArchive, NestingStopsAfterEightLevels) {
  CPageList list(extract);
  list.AddFile(Copy("deep.zip"));
  list.Sort();
  std::vector<std::u16string> expected;
  for (int i = 0; i < kMaxArchiveDepth; ++i) expected.push_back(u"level" + Utf8ToUtf16(std::to_string(i)) + u".jpg");
  EXPECT_EQ(Names(list), expected);
  EXPECT_TRUE(list.TakeMessages().empty());
}

TEST_F(PageListArchive, DamagedEntryIsNotListedAndLeavesNoFile) {
  fs::path zip = Copy("damaged.zip");
  CPageList list(extract);
  list.AddFile(zip);
  EXPECT_EQ(Names(list), std::vector<std::u16string>{u"good.jpg"});
  EXPECT_FALSE(fs::exists(extract / (Md5HexOfWideString(Utf16FromPath(zip) + u"|bad.jpg") + ".jpg")));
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

TEST_F(PageListArchive, ExtractionIsCappedByTheDropsBudget) {
  CPageList list(extract);
  list.SetExtractBudgetForTest(30);
  list.BeginDrop();
  list.AddFile(Copy("book.zip"));
  list.Sort();
  // a/2.PNG (25 bytes) comes first and fits; no entry after it fits in what is left.
  EXPECT_EQ(Names(list), std::vector<std::u16string>{u"a\\2.PNG"});
  // A new drop measures again.
  list.SetExtractBudgetForTest(1 << 20);
  list.BeginDrop();
  list.AddFile(tmp.path() / "book.zip");
  EXPECT_EQ(list.size(), 3u);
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
