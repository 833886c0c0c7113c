/*
 * Exercises the page list: classifying file extensions, natural name order, the size text, and
 * filling a CPageList from files, folders and dropped items. The list keeps each entry's path,
 * shown name and size, and sorts only when Sort is called. Drop helpers derive a book name and an
 * output folder from dropped paths. The file-based tests share a fixture that writes real files
 * into a private temporary folder.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "app/NameTexts.h"
#include "app/TempFolders.h"
#include "app/PageList.h"
#include "platform/Path.h"

using namespace tomelet;
namespace fs = std::filesystem;

TEST(PageList, ClassifyExtension) {
  // Matching ignores case but needs the whole extension: ".jp" and ".jpg;" give 0, as does an
  // empty one. Class 1 covers every image extension listed here, 2 is zip and 3 is exe.
  const std::pair<const char16_t*, int> cases[] = {
      {u".jpg", 1}, {u".JPG", 1}, {u".Jpeg", 1}, {u".jpe", 1}, {u".hdp", 1}, {u".wdp", 1}, {u".j2c", 1},
      {u".tiff", 1}, {u".zip", 2}, {u".ZIP", 2}, {u".exe", 3}, {u"", 0}, {u".jp", 0},
      {u".txt", 0}, {u".", 0}, {u".jpg;", 0}, {u".zbk", 0}};
  for (auto [ext, cls] : cases) EXPECT_EQ(ClassifyExtension(ext), cls) << fs::path(std::u16string(ext));
}

TEST(PageList, NaturalOrder) {
  EXPECT_LT(CompareNatural(u"Page1.jpg", u"page9.jpg"), 0);
  EXPECT_LT(CompareNatural(u"page9.jpg", u"page10.jpg"), 0);
  EXPECT_GT(CompareNatural(u"page10.jpg", u"Page1.jpg"), 0);
  EXPECT_EQ(CompareNatural(u"ABC", u"abc"), 0);
  // Digit runs compare by value, so leading zeros count for nothing and "a007" equals "a7".
  EXPECT_EQ(CompareNatural(u"a007", u"a7"), 0);
  EXPECT_LT(CompareNatural(u"a", u"a1"), 0);
  EXPECT_LT(CompareNatural(u"1", u"a"), 0);
  // The digit runs are longer than any 64-bit integer holds, and they still compare by value: 23
  // nines come before a 1 followed by 24 zeros.
  EXPECT_LT(CompareNatural(u"x99999999999999999999999", u"x100000000000000000000000"), 0);
  EXPECT_LT(CompareNatural(u"ch2\\p10", u"ch10\\p2"), 0);
  EXPECT_LT(CompareNatural(u"가1", u"가02"), 0);
  EXPECT_EQ(CompareNatural(u"", u""), 0);
}

TEST(PageList, SortIsTheExchangeSortWithItsTieOrder) {
  CPageList list("/nonexistent");
  for (const char16_t* name : {u"page10.jpg", u"page9.jpg", u"Page1.jpg"}) {
    list.AddFile(fs::path("/in") / fs::path(std::u16string(name)), name, 1);
  }
  list.Sort();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list.pages()[0].sName, u"Page1.jpg");
  EXPECT_EQ(list.pages()[1].sName, u"page9.jpg");
  EXPECT_EQ(list.pages()[2].sName, u"page10.jpg");

  // Equal names end in the order the exchanges leave them, not in input order.
  CPageList ties("/nonexistent");
  // Traced as an exchange that swaps only when a later entry is strictly lower: [B,b,a] at i=0
  // keeps b (it ties with B), then swaps a with B to give [a,b,B], and at i=1 B ties with b, so B
  // stays last.
  ties.AddFile("/t/1.jpg", u"B", 1);
  ties.AddFile("/t/2.jpg", u"b", 1);
  ties.AddFile("/t/3.jpg", u"a", 1);
  ties.Sort();
  EXPECT_EQ(ties.pages()[0].sName, u"a");
  EXPECT_EQ(ties.pages()[1].sName, u"b");
  EXPECT_EQ(ties.pages()[2].sName, u"B");
}

TEST(PageList, SizeText) {
  // Counts below 1024 show in bytes and the quotient is truncated: 5,000,000 / 1,048,576 ≈ 4.77
  // reads 4MB. Exactly 2^30 still reads 1,024MB while one byte more reads 1GB, and 2^40 reads
  // 1,024GB. A negative count gives an empty text.
  const std::pair<int64_t, const char16_t*> cases[] = {
      {0, u"0B"},           {999, u"999B"},          {1023, u"1,023B"},         {1024, u"1KB"},
      {1234, u"1KB"},       {(1 << 20) - 1, u"1,023KB"}, {5000000, u"4MB"},      {1ll << 30, u"1,024MB"},
      {(1ll << 30) + 1, u"1GB"}, {3ll << 30, u"3GB"},  {(1ll << 31) + 5, u"2GB"}, {1ll << 40, u"1,024GB"},
      {1500000000000ll, u"1TB"}, {INT64_MAX, u"8,388,607TB"}, {-1, u""}};
  for (auto [count, text] : cases) EXPECT_EQ(FormatFileSize(count), text) << count;
}

class PageListFiles : public ::testing::Test {
 protected:
  // Each test gets a fresh folder, and Create failing stops the test before any file is written.
  void SetUp() override { ASSERT_TRUE(tmp.Create("tomelet-test-")); }
  fs::path P(const std::string& name) { return tmp.path() / name; }
  void Write(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
  }
  CPrivateTempFolder tmp;
};

TEST_F(PageListFiles, FilesAreListedOnceWithSizesAndNames) {
  Write(P("in/a.jpg"), "12345");
  Write(P("in/A.JPG"), "1");
  Write(P("in/notes.txt"), "x");
  CPageList list(P("x"));
  list.AddFile(P("in/a.jpg"));
  list.AddFile(P("in/a.jpg"));
  list.AddFile(P("in/A.JPG"));
  list.AddFile(P("in/notes.txt"));
  // The second a.jpg is dropped because the same path is listed already, A.JPG is kept as a
  // different path, and notes.txt is refused. The missing image is still listed, with size -1.
  list.AddFile(P("in/missing.png"));
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list.pages()[0].sName, u"a.jpg");
  EXPECT_EQ(list.pages()[0].nSize, 5);
  EXPECT_EQ(list.pages()[1].sName, u"A.JPG");
  EXPECT_EQ(list.pages()[2].nSize, -1);
  EXPECT_EQ(list.FindPage(P("in/A.JPG")), 1);
  EXPECT_EQ(list.FindPage(P("in/notes.txt")), -1);
  // A given name and size are taken as they are.
  list.AddFile(P("in/other.png"), u"shown\\name.png", 77);
  EXPECT_EQ(list.pages()[3].sName, u"shown\\name.png");
  EXPECT_EQ(list.pages()[3].nSize, 77);
  // The indices may repeat and come in any order: this removes entries 3 and 0 only.
  list.Remove({3, 0, 3});
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list.pages()[0].sName, u"A.JPG");
}

TEST_F(PageListFiles, FolderAddsItsImagesOneLevelDeep) {
  Write(P("f/x.jpg"), "1");
  Write(P("f/y.PNG"), "22");
  Write(P("f/z.txt"), "3");
  // Files in subfolders and folders whose names look like images are left out, so only x.jpg and
  // y.PNG count. Shown names join the folder name and the file name with a backslash.
  Write(P("f/sub/w.jpg"), "4");
  fs::create_directories(P("f/dir.jpg"));
  CPageList list(P("x"));
  EXPECT_TRUE(list.AddFolder(P("f")));
  list.Sort();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list.pages()[0].sName, u"f\\x.jpg");
  EXPECT_EQ(list.pages()[1].sName, u"f\\y.PNG");
  EXPECT_EQ(list.pages()[1].nSize, 2);
  EXPECT_EQ(list.pages()[1].sPath, P("f/y.PNG"));
  EXPECT_FALSE(list.AddFolder(P("missing")));
  // A dropped item that is gone is handed to the folder listing, which finds nothing.
  list.AddDropped(P("gone.jpg"));
  // Listing the folder again adds nothing, since its files are already in the list.
  list.AddDropped(P("f"));
  EXPECT_EQ(list.size(), 2u);
}

TEST_F(PageListFiles, DropFillsInFileNameAndFolder) {
  fs::create_directories(P("a/b"));
  Write(P("a/b/1.jpg"), "1");
  Write(P("a/b/2.jpg"), "2");
  Write(P("a/book.zip"), "PK");
  std::u16string a = Utf16FromPath(P("a"));
  // One dropped folder names the book after itself, and its own path with a trailing slash is the
  // output folder. Dropped files use the name of the folder holding them and the folder above
  // that.
  EXPECT_EQ(DropAutoFileName({P("a/b")}), u"b");
  EXPECT_EQ(DropAutoFolder({P("a/b")}), a + u"/b/");
  EXPECT_EQ(DropAutoFileName({P("a/b/1.jpg"), P("a/b/2.jpg")}), u"b");
  EXPECT_EQ(DropAutoFolder({P("a/b/1.jpg"), P("a/b/2.jpg")}), a + u"/");
  EXPECT_EQ(DropAutoFileName({P("a/book.zip")}), u"book");
  EXPECT_EQ(DropAutoFolder({P("a/book.zip")}), a + u"/");
  // Two folders: the name of the folder holding the first, the folder above it.
  EXPECT_EQ(DropAutoFileName({P("a/b"), P("a")}), GetPathFileName(a));
  EXPECT_EQ(DropAutoFolder({P("a/b"), P("a")}), a + u"/");
  EXPECT_EQ(DropAutoFileName({}), u"");
  // A name from the drop never makes a hidden book: leading dots go, and an archive
  // whose title is all dots gives the name of its folder.
  Write(P(".c/..zip"), "PK");
  Write(P(".c/.d.zip"), "PK");
  Write(P(".c/1.jpg"), "1");
  fs::create_directories(P(".e"));
  EXPECT_EQ(DropAutoFileName({P(".c/..zip")}), u"c");
  EXPECT_EQ(DropAutoFileName({P(".c/.d.zip")}), u"d");
  EXPECT_EQ(DropAutoFileName({P(".c/1.jpg")}), u"c");
  EXPECT_EQ(DropAutoFileName({P(".e")}), u"e");
}
