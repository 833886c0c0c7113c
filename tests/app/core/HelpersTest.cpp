#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <ctime>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <set>

#include "TestFiles.h"
#include "app/Files.h"
#include "app/NameTexts.h"
#include "app/TempFolders.h"
#include "app/UserFolders.h"
#include "platform/InUse.h"
#include "platform/Text.h"
#include "tests/support/KilledRun.h"

using namespace tomelet;
namespace fs = std::filesystem;

TEST(Helpers, NameTexts) {
  EXPECT_EQ(GetPathFileName(u"/a/b.zip|dir/c.jpg"), u"c.jpg");
  EXPECT_EQ(GetPathFileName(u"C:\\a\\b.zip|dir\\c.jpg"), u"c.jpg");
  EXPECT_EQ(GetPathFileName(u"name"), u"name");
  EXPECT_EQ(GetPathFileName(u"/a/"), u"");
  EXPECT_EQ(GetPathExtension(u"/a/01.JPG"), u".JPG");
  EXPECT_EQ(GetPathExtension(u"/a.d/file"), u"");
  EXPECT_EQ(GetPathExtension(u"b\\x.tar.gz"), u".gz");
  EXPECT_EQ(GetPathTitle(u"/a/book.zip"), u"book");
  EXPECT_EQ(GetPathTitle(u"noext"), u"noext");
  EXPECT_EQ(GetParentFolderPath(u"/photos/trip/01.jpg"), u"/photos/trip/");
  EXPECT_EQ(GetParentFolderPath(u"/photos/trip/"), u"/photos/");
  EXPECT_EQ(GetParentFolderPath(u"01.jpg"), u"");
  EXPECT_EQ(GetParentFolderName(u"/photos/trip/01.jpg"), u"trip");
  EXPECT_EQ(GetParentFolderName(u"/photos/trip/"), u"trip");
  EXPECT_EQ(GetParentFolderName(u"/photos/trip"), u"photos");
  EXPECT_EQ(GetParentFolderName(u"01.jpg"), u"");
  EXPECT_EQ(GetParentFolderName(u"/"), u"");
  EXPECT_EQ(JoinPath(u"C:\\out", u"a.hdp", u'\\'), u"C:\\out\\a.hdp");
  EXPECT_EQ(JoinPath(u"C:\\out\\", u"\\a.hdp", u'\\'), u"C:\\out\\a.hdp");
  EXPECT_EQ(JoinPath(u"C:\\out", u"", u'\\'), u"C:\\out\\");
  EXPECT_EQ(JoinPath(u"C:\\out", u"\\", u'\\'), u"C:\\out\\");
  EXPECT_EQ(JoinPath(u"", u"x.jpg", u'\\'), u"\\x.jpg");
  EXPECT_EQ(ReplaceExtension(u"scan.old\\page", u"jpg"), u"scan.jpg");
  EXPECT_EQ(ReplaceExtension(u"page", u"jpg"), u"");
  EXPECT_EQ(ReplaceExtension(u"b\\001.png", u"hdp"), u"b\\001.hdp");
}

TEST(Helpers, CaseAndSpace) {
  EXPECT_TRUE(EqualsIgnoreCommonCase(u"MetaInfo", u"METAINFO"));
  EXPECT_TRUE(EqualsIgnoreCommonCase(u"ÄÖ", u"äö"));
  EXPECT_FALSE(EqualsIgnoreCommonCase(u"a", u"ab"));
  EXPECT_EQ(TrimWide(u" \t\u3000x y\r\n "), u"x y");
  EXPECT_EQ(TrimWide(u"   "), u"");
}

class HelpersFiles : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(tmp.Create("tomelet-test-")); }
  fs::path P(const char* name) { return tmp.path() / name; }
  void Write(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }
  CPrivateTempFolder tmp;
};

TEST_F(HelpersFiles, PrivateFolderIsOwnerOnlyAndRemovedWithItsContents) {
  struct stat st {};
  ASSERT_EQ(stat(tmp.path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  fs::path kept = tmp.path();
  MakeFolders(kept / "a/b");
  Write(kept / "a/b/f", "x");
  {
    CPrivateTempFolder other;
    ASSERT_TRUE(other.Create());
    EXPECT_NE(other.path(), kept);
    kept = other.path();
    Write(kept / "f", "x");
  }
  EXPECT_FALSE(fs::exists(kept));
}

TEST_F(HelpersFiles, FoldersOfKilledRunsAreRemovedAndLiveOnesKept) {
  const fs::path parent = P("tmp");
  ASSERT_TRUE(MakeFolders(parent));
  struct TmpDirFor {
    explicit TmpDirFor(const fs::path& folder) : had(std::getenv("TMPDIR") != nullptr) {
      if (had) saved = std::getenv("TMPDIR");
      setenv("TMPDIR", folder.c_str(), 1);
    }
    ~TmpDirFor() {
      if (had) setenv("TMPDIR", saved.c_str(), 1);
      else unsetenv("TMPDIR");
    }
    bool had;
    std::string saved;
  };
  std::optional<TmpDirFor> tmpDir(std::in_place, parent);
  // A run killed while its folder held an extracted page.
  ASSERT_TRUE(test::RunKilled([] {
    auto* killed = new CPrivateTempFolder;  // the kill ends it, not a destructor
    if (!killed->Create() || !MakeFolders(killed->path() / "tomelet")) return false;
    std::ofstream(killed->path() / "tomelet" / "page.jpg") << "x";
    return true;
  }));
  ASSERT_EQ(std::distance(fs::directory_iterator(parent), fs::directory_iterator()), 1);

  CPrivateTempFolder live;
  ASSERT_TRUE(live.Create());
  tmpDir.reset();
  EXPECT_EQ(live.path().parent_path(), parent);
  Write(live.path() / "f", "mine");
  // Not folders of this kind: a file, other names, a link to a folder elsewhere.
  Write(parent / "tomelet-file00", "x");
  MakeFolders(parent / "tomelet-longer1");
  MakeFolders(parent / "tomelet-test-abcdef");
  MakeFolders(P("elsewhere"));
  Write(P("elsewhere/keep"), "x");
  fs::create_directory_symlink(P("elsewhere"), parent / "tomelet-link00");

  EXPECT_EQ(RemoveAbandonedTempFolders(parent, "tomelet-"), 1u);
  std::set<std::string> left;
  for (const auto& entry : fs::directory_iterator(parent)) left.insert(entry.path().filename());
  EXPECT_EQ(left, (std::set<std::string>{live.path().filename(), "tomelet-file00", "tomelet-longer1",
                                         "tomelet-test-abcdef", "tomelet-link00"}));
  EXPECT_TRUE(fs::exists(live.path() / "f"));
  EXPECT_TRUE(fs::exists(P("elsewhere/keep")));
}

// Only folders that the program marked as its own are swept: a user's folder whose
// name happens to look like one stays with everything in it.
TEST_F(HelpersFiles, FoldersWithoutTheProgramsMarkAreNeverSwept) {
  const fs::path parent = P("tmp");
  ASSERT_TRUE(MakeFolders(parent / "tomelet-photos"));
  Write(parent / "tomelet-photos" / "holiday.jpg", "mine");
  ASSERT_TRUE(MakeFolders(parent / "tomelet-notmk1"));
  Write(parent / "tomelet-notmk1" / ".tomelet-private", "something else\n");
  ASSERT_TRUE(test::RunKilled([&parent] {
    setenv("TMPDIR", parent.c_str(), 1);
    auto* killed = new CPrivateTempFolder;  // the kill ends it, not a destructor
    return killed->Create();
  }));
  EXPECT_EQ(RemoveAbandonedTempFolders(parent, "tomelet-"), 1u);
  std::set<std::string> left;
  for (const auto& entry : fs::directory_iterator(parent)) left.insert(entry.path().filename());
  EXPECT_EQ(left, (std::set<std::string>{"tomelet-photos", "tomelet-notmk1"}));
  EXPECT_EQ(test::ReadAll(parent / "tomelet-photos" / "holiday.jpg"), "mine");
}

// A run killed between making its folder and marking it leaves the folder empty and
// unmarked. The sweep removes such a folder once it has not changed for longer than a
// starting run takes to mark its own: never sooner, whatever its modification time
// says (anyone may set that back), never while it is marked in use, and never when it
// holds anything.
TEST_F(HelpersFiles, AnEmptyUnmarkedFolderGoesOnceNoStartingRunCanMarkIt) {
  const fs::path parent = P("tmp");
  ASSERT_TRUE(MakeFolders(parent));
  ASSERT_TRUE(test::RunKilled([&parent] { return !MakeUniqueFolder(parent, "tomelet-").empty(); }));
  ASSERT_EQ(std::distance(fs::directory_iterator(parent), fs::directory_iterator()), 1);
  const std::string killed = fs::directory_iterator(parent)->path().filename();
  // Made just now, but dated two hours back.
  ASSERT_TRUE(MakeFolders(parent / "tomelet-olddat"));
  const timespec twoHoursBack[2] = {{time(nullptr) - 7200, 0}, {time(nullptr) - 7200, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, (parent / "tomelet-olddat").c_str(), twoHoursBack, 0), 0);
  // A run that has marked its folder in use but not yet written its mark into it.
  ASSERT_TRUE(MakeFolders(parent / "tomelet-start1"));
  CInUseMark starting;
  ASSERT_TRUE(starting.Mark(parent / "tomelet-start1"));
  // Unmarked folders that hold something.
  ASSERT_TRUE(MakeFolders(parent / "tomelet-photo1"));
  Write(parent / "tomelet-photo1" / "holiday.jpg", "mine");
  ASSERT_TRUE(MakeFolders(parent / "tomelet-nestd1" / "empty"));

  const auto now = std::chrono::system_clock::now();
  const std::set<std::string> all = {killed, "tomelet-olddat", "tomelet-start1", "tomelet-photo1", "tomelet-nestd1"};
  auto left = [&parent] {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(parent)) names.insert(entry.path().filename());
    return names;
  };
  // Half a minute after its making a starting run may still be about to mark its
  // folder, whatever the sweep's constant says.
  for (auto at : {now, now + std::chrono::seconds(30), now + kStartingRunAge - std::chrono::seconds(1)}) {
    EXPECT_EQ(RemoveAbandonedTempFolders(parent, "tomelet-", at), 0u);
    EXPECT_EQ(left(), all);
  }
  EXPECT_EQ(RemoveAbandonedTempFolders(parent, "tomelet-", now + kStartingRunAge + std::chrono::seconds(1)), 2u);
  EXPECT_EQ(left(), (std::set<std::string>{"tomelet-start1", "tomelet-photo1", "tomelet-nestd1"}));
  EXPECT_EQ(test::ReadAll(parent / "tomelet-photo1" / "holiday.jpg"), "mine");
  EXPECT_TRUE(fs::is_directory(parent / "tomelet-nestd1" / "empty"));
}

TEST_F(HelpersFiles, FileSizes) {
  EXPECT_EQ(GetFileSizeByPath(P("missing")), -1);
  Write(P("empty"), "");
  EXPECT_EQ(GetFileSizeByPath(P("empty")), 0);
  Write(P("five"), "12345");
  EXPECT_EQ(GetFileSizeByPath(P("five")), 5);
  // Sizes of 2 GiB and more come back whole (a sparse file costs no disk).
  {
    std::ofstream big(P("big"), std::ios::binary);
  }
  fs::resize_file(P("big"), (3ull << 30) + 7);
  EXPECT_EQ(GetFileSizeByPath(P("big")), (3ll << 30) + 7);
  // Folders and named pipes are no files to measure; a pipe must not be waited on.
  EXPECT_EQ(GetFileSizeByPath(tmp.path()), -1);
  ASSERT_TRUE(test::MakeFifo(P("pipe")));
  int64_t size = 0;
  EXPECT_TRUE(test::ReturnsWithoutAWriter(P("pipe"), [&] { size = GetFileSizeByPath(P("pipe")); }));
  EXPECT_EQ(size, -1);
}

TEST_F(HelpersFiles, MakeFolders) {
  Write(P("file"), "x");
  EXPECT_FALSE(MakeFolders(P("file")));
  EXPECT_TRUE(MakeFolders(P("x/y/z")));
  EXPECT_TRUE(fs::is_directory(P("x/y/z")));
  EXPECT_TRUE(MakeFolders(P("x/y/z")));
  EXPECT_FALSE(MakeFolders(P("file/sub")));
}

TEST_F(HelpersFiles, DeleteFolderContentsKeepsTheFolderAndFollowsNoLink) {
  fs::create_directories(P("d/sub/deeper"));
  fs::create_directories(P("outside"));
  Write(P("d/a"), "1");
  Write(P("d/sub/b"), "2");
  Write(P("d/sub/deeper/c"), "3");
  Write(P("outside/keep"), "4");
  fs::create_directory_symlink(P("outside"), P("d/link"));
  EXPECT_TRUE(DeleteFolderContents(P("d")));
  EXPECT_TRUE(fs::is_directory(P("d")));
  EXPECT_TRUE(fs::is_empty(P("d")));
  EXPECT_TRUE(fs::exists(P("outside/keep")));
  EXPECT_FALSE(DeleteFolderContents(P("missing")));
}

TEST_F(HelpersFiles, DocumentsFolderFromXdgUserDirs) {
  std::string oldConfig = getenv("XDG_CONFIG_HOME") ? getenv("XDG_CONFIG_HOME") : "";
  std::string oldHome = getenv("HOME") ? getenv("HOME") : "";
  fs::create_directories(P("home/Docs 문서"));
  fs::create_directories(P("cfg"));
  Write(P("cfg/user-dirs.dirs"), "# comment\nXDG_DOCUMENTS_DIR=\"$HOME/Docs 문서\"\n");
  setenv("HOME", P("home").c_str(), 1);
  setenv("XDG_CONFIG_HOME", P("cfg").c_str(), 1);
  EXPECT_EQ(GetDefaultDocumentsFolder(), u"" + fs::path(P("home/Docs 문서/")).u16string());
  EXPECT_EQ(DefaultSettingsFile(), P("cfg/Tomelet/Tomelet.conf"));
  // A listed folder that does not exist, and no ~/Documents: the home folder.
  Write(P("cfg/user-dirs.dirs"), "XDG_DOCUMENTS_DIR=\"$HOME/none\"\n");
  EXPECT_EQ(GetDefaultDocumentsFolder(), fs::path(P("home/")).u16string());
  fs::create_directories(P("home/Documents"));
  EXPECT_EQ(GetDefaultDocumentsFolder(), fs::path(P("home/Documents/")).u16string());
  if (oldConfig.empty()) unsetenv("XDG_CONFIG_HOME");
  else setenv("XDG_CONFIG_HOME", oldConfig.c_str(), 1);
  setenv("HOME", oldHome.c_str(), 1);
}
