/*
 * Tests the buffered file reader and writer against a temporary file of known bytes: reads that
 * cross buffer boundaries, seeks from the start, the current position and the end, positions
 * outside the file, what each open mode refuses, and failed opens. The fixture writes a patterned
 * file and opens it for reading when a test calls Make; tests that never call Make use their own
 * objects.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "ArchiveTestUtil.h"
#include "archive/ZarnIO.h"

using tomelet::test::ReadAll;
using tomelet::test::TempDir;
using tomelet::test::U16;
using tomelet::test::WriteAll;

namespace {

// The i/251 term shifts the repeating i*7 pattern every 251 bytes, so bytes read from the wrong
// offset are unlikely to match by chance.
std::string Counting(size_t size) {
  std::string s(size, '\0');
  for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>(i * 7 + i / 251);
  return s;
}

class ZarnIOTest : public ::testing::Test {
 protected:
  void Make(size_t size) {
    content = Counting(size);
    WriteAll(dir / "in.bin", content);
    // An ASSERT in a helper only returns from Make; gtest still marks the test as failed.
    ASSERT_TRUE(io.OpenRead(U16(dir / "in.bin").c_str()));
  }
  TempDir dir;
  std::string content;
  CZarnBuffFileIO io;
};

TEST_F(ZarnIOTest, ShortFileReadFailsWithBytesDeliveredAndAtEnd) {
  Make(10);
  char buf[16] = {};
  // A read past the end fails, yet it still copies the 10 bytes there were and leaves the position
  // at the end.
  EXPECT_FALSE(io.Read(buf, 16));
  EXPECT_EQ(std::string(buf, 10), content);
  EXPECT_TRUE(io.IsEOF());
  EXPECT_EQ(io.Tell(), 10);
}

TEST_F(ZarnIOTest, MixedReadsAndSeeksDeliverTheFileBytes) {
  Make(20000);
  // Reads below, at and above the buffer size, across buffer boundaries.
  const uint32_t sizes[] = {1, 4, 2047, 2048, 3, 4096, 100, 2500};
  // The sizes add up to 10799 bytes, so got ends there.
  std::string got;
  for (uint32_t n : sizes) {
    std::string part(n, '\0');
    ASSERT_TRUE(io.Read(part.data(), n));
    got += part;
  }
  EXPECT_EQ(got, content.substr(0, got.size()));
  EXPECT_EQ(io.Tell(), static_cast<int64_t>(got.size()));

  // Origin 1 is the current position; an offset of 0 only reports it.
  EXPECT_EQ(io.Seek(0, 1), static_cast<int64_t>(got.size()));
  char c;
  ASSERT_TRUE(io.Read(&c, 1));
  EXPECT_EQ(io.Seek(-1, 1), static_cast<int64_t>(got.size()));  // back inside the buffer
  char again;
  ASSERT_TRUE(io.Read(&again, 1));
  EXPECT_EQ(c, again);
  // After the one-byte read the position is got+1, so +10 lands on got+11.
  EXPECT_EQ(io.Seek(10, 1), static_cast<int64_t>(got.size()) + 11);
  ASSERT_TRUE(io.Read(&c, 1));
  EXPECT_EQ(c, content[got.size() + 11]);
  EXPECT_EQ(io.Seek(-5000, 1), static_cast<int64_t>(got.size()) + 12 - 5000);
  ASSERT_TRUE(io.Read(&c, 1));
  EXPECT_EQ(c, content[got.size() + 12 - 5000]);

  // Origin 2 counts back from the end: 20000 - 100 = 19900.
  EXPECT_EQ(io.Seek(100, 2), 19900);
  std::string tail(100, '\0');
  ASSERT_TRUE(io.Read(tail.data(), 100));
  EXPECT_EQ(tail, content.substr(19900));
  EXPECT_TRUE(io.IsEOF());
  // A read at the end fails and leaves the end state set.
  EXPECT_FALSE(io.Read(&c, 1));
  EXPECT_TRUE(io.IsEOF());
}

TEST_F(ZarnIOTest, PositionsOutsideTheFileMakeTheNextReadFail) {
  Make(1000);
  char buf[4];
  // Seek accepts a position before the start and returns it; only the read that follows fails.
  EXPECT_EQ(io.Seek(-10, 0), -10);
  EXPECT_FALSE(io.Read(buf, 4));
  EXPECT_EQ(io.Seek(5000, 0), 5000);
  EXPECT_FALSE(io.Read(buf, 4));
  EXPECT_FALSE(io.IsEOF());  // beyond the end is not the end
  EXPECT_EQ(io.Seek(INT64_MAX, 0), INT64_MAX);
  // INT64_MAX plus INT64_MAX cannot be held, so the seek returns -1.
  EXPECT_EQ(io.Seek(INT64_MAX, 1), -1);  // no overflow: a position that fails every read
  EXPECT_FALSE(io.Read(buf, 4));
  // The size minus INT64_MIN cannot be held either.
  EXPECT_EQ(io.Seek(INT64_MIN, 2), -1);
  // A valid seek recovers from the bad positions.
  EXPECT_EQ(io.Seek(0, 0), 0);
  ASSERT_TRUE(io.Read(buf, 4));
  EXPECT_EQ(std::string(buf, 4), content.substr(0, 4));
}

TEST_F(ZarnIOTest, ModesRefuseTheOtherDirection) {
  Make(100);
  // A file opened for reading refuses to write or to set its time, but still reports its size.
  EXPECT_FALSE(io.Write("x", 1));
  EXPECT_FALSE(io.SetFileTime(0));
  EXPECT_EQ(io.GetSize(), 100);

  CZarnBuffFileIO out;
  ASSERT_TRUE(out.OpenWrite(U16(dir / "out.bin").c_str()));
  char c;
  EXPECT_FALSE(out.Read(&c, 1));
  // In write mode Seek and Tell report -1.
  EXPECT_EQ(out.Seek(0, 0), -1);
  EXPECT_EQ(out.Tell(), -1);
  EXPECT_TRUE(out.Reserve(1000));
  EXPECT_TRUE(out.Write("hello", 5));
  // A time after 2038 survives.
  const int64_t t = 4102444800 + 12345;  // 2100-01-01 03:25:45 UTC
  EXPECT_TRUE(out.SetFileTime(t));
  EXPECT_TRUE(out.Close());
  // A second Close still succeeds.
  EXPECT_TRUE(out.Close());
  EXPECT_EQ(ReadAll(dir / "out.bin"), "hello");
  struct stat st;
  ASSERT_EQ(stat((dir / "out.bin").c_str(), &st), 0);
  // The file's modification time, in whole seconds, is the value given.
  EXPECT_EQ(st.st_mtim.tv_sec, t);
}

TEST_F(ZarnIOTest, OpenFailuresLeaveTheObjectClosed) {
  CZarnBuffFileIO in;
  EXPECT_FALSE(in.OpenRead(U16(dir / "missing.bin").c_str()));
  EXPECT_FALSE(in.IsOpen());
  EXPECT_FALSE(in.OpenWrite(U16(dir / "no" / "such" / "folder.bin").c_str()));
  // A null UTF-16 name fails just as a missing file does.
  EXPECT_FALSE(in.OpenRead(static_cast<const char16_t*>(nullptr)));
  WriteAll(dir / "ansi.bin", "abc");
  // The narrow-string overload opens the same file, and FileName gives the name back in UTF-16.
  EXPECT_TRUE(in.OpenRead((dir / "ansi.bin").c_str()));
  EXPECT_EQ(in.FileName(), U16(dir / "ansi.bin"));
}

}  // namespace
