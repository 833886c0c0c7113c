/*
 * Exercises FileHandle against the real file system: reads, writes, seeks and times on a fresh
 * file, and the results and errno values left by closed, read-only, full and missing files.
 */
#include "platform/File.h"

#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace tomelet {
namespace {

class FileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/tomelet-file-XXXXXX";
    // mkdtemp fills in the XXXXXX in place, so the template must be a writable array, not a string
    // literal.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path dir_;
};

TEST_F(FileTest, WriteSeekReadAndTimes) {
  auto f = FileHandle::Open(dir_ / "a.bin", FileMode::CreateNew);
  ASSERT_TRUE(f.IsOpen());
  ASSERT_TRUE(f.Write("hello world", 11));
  EXPECT_EQ(f.Size(), 11);
  // Seek returns the new offset: 5 back from the end of 11 bytes is 6.
  EXPECT_EQ(f.Seek(-5, SEEK_END), 6);
  char buf[16] = {};
  // Only 5 bytes remain after offset 6, so the read comes up short, and the zeroed buffer ends the
  // string.
  EXPECT_EQ(f.Read(buf, sizeof buf), 5);
  EXPECT_STREQ(buf, "world");
  EXPECT_EQ(f.ReadAt(0, buf, 5), 5);
  EXPECT_EQ(f.Tell(), 11);  // positional reads leave the position alone

  // The fraction is 1234500 ticks of 100 ns, a whole 123450 microseconds.
  const uint64_t t = 125911584001234500ULL;  // 2000-01-01 plus a fraction
  ASSERT_TRUE(f.SetTimes(0, t));
  auto times = f.GetTimes();
  ASSERT_TRUE(times);
  EXPECT_EQ(times->lastWrite, t);

  // CreateNew refuses an existing file.
  EXPECT_FALSE(FileHandle::Open(dir_ / "a.bin", FileMode::CreateNew).IsOpen());
  EXPECT_EQ(errno, EEXIST);
}

TEST_F(FileTest, ClosedHandleFailsCleanly) {
  // A handle that was never opened fails each call here with -1 or false, yet closing it succeeds.
  FileHandle f;
  char c;
  EXPECT_EQ(f.Read(&c, 1), -1);
  EXPECT_FALSE(f.Write("x", 1));
  EXPECT_EQ(f.Size(), -1);
  EXPECT_EQ(f.Seek(0, SEEK_SET), -1);
  EXPECT_FALSE(f.GetTimes());
  EXPECT_TRUE(f.Close());
}

TEST_F(FileTest, ReadOnlyHandleRefusesWrites) {
  { auto f = FileHandle::Open(dir_ / "r.bin", FileMode::CreateNew); ASSERT_TRUE(f.Write("x", 1)); }
  auto f = FileHandle::Open(dir_ / "r.bin", FileMode::Read);
  ASSERT_TRUE(f.IsOpen());
  EXPECT_FALSE(f.Write("y", 1));
  EXPECT_EQ(errno, EBADF);
}

TEST_F(FileTest, FullDeviceReportsFailure) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  auto f = FileHandle::Open("/dev/full", FileMode::ReadWrite);
  ASSERT_TRUE(f.IsOpen());
  EXPECT_FALSE(f.Write("data", 4));
  EXPECT_EQ(errno, ENOSPC);
}

TEST_F(FileTest, MissingFileDoesNotOpen) {
  EXPECT_FALSE(FileHandle::Open(dir_ / "none", FileMode::Read).IsOpen());
  EXPECT_EQ(errno, ENOENT);
}

}  // namespace
}  // namespace tomelet
