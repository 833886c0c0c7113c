// A file put in place by rename from a marked temporary file beside it, and the sweep
// of what killed runs left of such files.
#include "platform/SafeReplace.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>

#include "platform/Text.h"
#include "tests/support/ChildRun.h"
#include "tests/support/KilledRun.h"
#include "tests/support/NameHolders.h"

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

// Whatever holds the target's name and may not be replaced stays as it was, found
// when the temporary file is made or when it took the name while the file was written
// (a folder then fails the rename itself); no temporary file is left.
TEST_F(SafeReplaceTest, WhatMayNotBeReplacedStaysAsItWas) {
  const fs::path target = dir_ / "page.jpg";
  for (test::NameHolder holder : test::kNameHolders) {
    for (bool whileWriting : {false, true}) {
      const std::string what = std::string(test::NameHolderText(holder)) + (whileWriting ? " while writing" : "");
      if (!whileWriting) {
        ASSERT_TRUE(test::MakeNameHolder(holder, target)) << what;
      }
      CSafeReplace replace;
      FileHandle file = replace.Create(target);
      if (whileWriting) {
        ASSERT_TRUE(file.IsOpen() && file.Write("new", 3) && file.Close()) << what;
        ASSERT_TRUE(test::MakeNameHolder(holder, target)) << what;
        EXPECT_FALSE(replace.Commit()) << what;
      } else {
        EXPECT_FALSE(file.IsOpen()) << what;
      }
      EXPECT_TRUE(test::NameHolderStands(holder, target)) << what;
      EXPECT_EQ(Names(), std::set<std::string>{"page.jpg"}) << what;
      fs::remove_all(target);
    }
  }
}

// A file that this user may not write is not replaced either: its own read-only file
// (root too, once it gives up its power over files) and another user's file.
TEST_F(SafeReplaceTest, AFileThisUserMayNotWriteStaysAsItWas) {
  const fs::path target = dir_ / "page.jpg";
  struct SCase {
    const char* what;
    bool otherUsers;
    bool whileWriting;
  };
  for (const SCase& c : {SCase{"read-only", false, false}, SCase{"read-only while writing", false, true},
                         SCase{"another user's", true, false}}) {
    fs::remove_all(target);
    if (!c.whileWriting) Write(target, "older");
    ASSERT_EQ(chmod(dir_.c_str(), 0777), 0);
    if (!c.whileWriting) {
      ASSERT_EQ(chmod(target.c_str(), c.otherUsers ? 0644 : 0444), 0);
    }
    const std::string answer = test::InChild([&] {
      if (c.otherUsers ? !test::BecomeOtherUser() : !test::GiveUpFileOverride()) return std::string(test::kChildSkip);
      CSafeReplace replace;
      FileHandle file = replace.Create(target);
      if (!c.whileWriting) return std::string(file.IsOpen() ? "created" : "");
      if (!file.IsOpen() || !file.Write("new", 3) || !file.Close()) return std::string("not written");
      Write(target, "older");
      chmod(target.c_str(), 0444);
      return std::string(replace.Commit() ? "committed" : "");
    });
    if (answer == test::kChildSkip) {
      std::printf("skipped %s: %s\n", c.what, answer.c_str());
      continue;
    }
    EXPECT_EQ(answer, "") << c.what;
    EXPECT_EQ(Read(target), "older") << c.what;
    EXPECT_EQ(Names(), std::set<std::string>{"page.jpg"}) << c.what;
  }
}

// A final rename that fails keeps the older file as it was: when the temporary file
// was taken away, and when a shared folder (sticky, like /tmp) lets this user write
// another user's file but not replace it.
TEST_F(SafeReplaceTest, AFailedRenameKeepsTheOlderFile) {
  const fs::path target = dir_ / "page.jpg";
  for (bool sticky : {false, true}) {
    fs::remove_all(target);
    Write(target, "older");
    ASSERT_EQ(chmod(target.c_str(), 0666), 0);
    ASSERT_EQ(chmod(dir_.c_str(), sticky ? 01777 : 0700), 0);
    const std::string answer = test::InChild([&] {
      if (sticky && !test::BecomeOtherUser()) return std::string(test::kChildSkip);
      CSafeReplace replace;
      FileHandle file = replace.Create(target);
      if (!file.IsOpen() || !file.Write("new", 3) || !file.Close()) return std::string("not written");
      if (!sticky) ::unlink(replace.TempPath().c_str());
      return std::string(replace.Commit() ? "committed" : "");
    });
    if (answer == test::kChildSkip) {
      std::printf("skipped the sticky folder: %s\n", answer.c_str());
      continue;
    }
    EXPECT_EQ(answer, "") << (sticky ? "sticky" : "taken away");
    EXPECT_EQ(Read(target), "older") << (sticky ? "sticky" : "taken away");
    EXPECT_EQ(Names(), std::set<std::string>{"page.jpg"}) << (sticky ? "sticky" : "taken away");
  }
}

TEST_F(SafeReplaceTest, ALongNameIsCutBetweenCharactersAndOneTooLongRefused) {
  std::string name;
  for (int i = 0; i < 82; ++i) name += "가";
  name += ".jpg";  // 250 bytes
  ASSERT_TRUE(test::RunKilled([&] {
    auto* killed = new CSafeReplace;
    return killed->Create(dir_ / name).Write("cut", 3);
  }));
  ASSERT_EQ(Names().size(), 1u);
  const std::string temp = *Names().begin();
  EXPECT_TRUE(IsValidUtf8(temp)) << temp;
  EXPECT_TRUE(IsSafeReplaceTempName(temp));
  EXPECT_EQ(RemoveAbandonedTempFiles(dir_, name), 1u);  // found by its target's name

  CSafeReplace replace;
  FileHandle file = replace.Create(dir_ / name);
  ASSERT_TRUE(file.Write("new", 3) && file.Close());
  ASSERT_TRUE(replace.Commit());
  EXPECT_EQ(Read(dir_ / name), "new");

  // 256 bytes: the folder cannot hold the name, so nothing is written for it.
  const std::string tooLong = "가가" + name;
  EXPECT_FALSE(CSafeReplace().Create(dir_ / tooLong).IsOpen());
  EXPECT_EQ(Names(), std::set<std::string>{name});
}

}  // namespace
}  // namespace tomelet
