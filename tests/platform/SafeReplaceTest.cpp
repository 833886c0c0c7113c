// A file put in place by rename from a marked temporary file beside it, and the sweep
// of what killed runs left of such files.
#include "platform/SafeReplace.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <set>

#include "tests/support/KilledRun.h"

namespace tomelet {
namespace {

namespace fs = std::filesystem;

class SafeReplaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/tomelet-replace-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }
  static std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static void Write(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }
  std::set<std::string> Names() const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.insert(e.path().filename());
    return names;
  }
  fs::path dir_;
};

TEST_F(SafeReplaceTest, TheTargetIsTheOldFileOrTheNewOneNeverAPart) {
  const fs::path target = dir_ / "page.jpg";
  Write(target, "old");
  fs::create_hard_link(target, dir_ / "alias.jpg");
  {
    CSafeReplace replace;
    FileHandle file = replace.Create(target);
    ASSERT_TRUE(file.IsOpen());
    EXPECT_EQ(replace.TempPath().parent_path(), dir_);
    EXPECT_TRUE(IsSafeReplaceTempName(replace.TempPath().filename().string()));
    ASSERT_TRUE(file.Write("half", 4));
    EXPECT_EQ(Read(target), "old");
  }  // abandoned: gone, the target untouched
  EXPECT_EQ(Names(), (std::set<std::string>{"page.jpg", "alias.jpg"}));

  CSafeReplace replace;
  FileHandle file = replace.Create(target);
  ASSERT_TRUE(file.Write("new", 3));
  ASSERT_TRUE(file.Close());
  ASSERT_TRUE(replace.Commit());
  EXPECT_EQ(Read(target), "new");
  EXPECT_EQ(Read(dir_ / "alias.jpg"), "old");  // never written into
  EXPECT_EQ(Names(), (std::set<std::string>{"page.jpg", "alias.jpg"}));

  EXPECT_FALSE(CSafeReplace().Create(dir_).IsOpen());
  EXPECT_FALSE(CSafeReplace().Create(dir_ / "missing" / "x.jpg").IsOpen());
}

TEST_F(SafeReplaceTest, OnlyUnmarkedTemporaryFilesAreSwept) {
  ASSERT_TRUE(test::RunKilled([this] {
    auto* killed = new CSafeReplace;  // the kill ends it, not a destructor
    return killed->Create(dir_ / "a.jpg").Write("cut", 3);
  }));
  ASSERT_EQ(Names().size(), 1u);
  CSafeReplace running;
  ASSERT_TRUE(running.Create(dir_ / "b.jpg").IsOpen());
  const std::set<std::string> others = {".a.jpg.0123456789AB.part", ".a.jpg.01234.part", "a.jpg.0123456789ab.part",
                                        "..0123456789ab.part", ".a.jpg.0123456789ab.partial", "a.jpg"};
  for (const auto& other : others) Write(dir_ / other, "x");
  fs::create_directory(dir_ / ".c.jpg.00000000000a.part");

  EXPECT_EQ(RemoveAbandonedTempFiles(dir_, "b.jpg"), 0u);  // only b.jpg's, and that one is in use
  EXPECT_EQ(RemoveAbandonedTempFiles(dir_), 1u);
  std::set<std::string> expect = others;
  expect.insert({running.TempPath().filename(), ".c.jpg.00000000000a.part"});
  EXPECT_EQ(Names(), expect);
}

}  // namespace
}  // namespace tomelet
