/*
 * Checks CPicloBuffFileIO, a buffered stream over a FileHandle, and CPicloMemoryIO against the
 * same rules. The expected values assume a 4096-byte read buffer that smaller reads go through and
 * larger ones bypass. A short read returns false but still delivers and counts what it found. Seek
 * takes origin 0 (start), 1 (current) or 2 (end) and returns the new position, or -1, after which
 * reads fail until a good seek. A failed write leaves the position where it was.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <numeric>
#include <vector>

#include "imaging/PicloIO.h"
#include "platform/File.h"
#include "tests/imaging/ImagingTestUtil.h"

namespace {

using tomelet::FileHandle;
using tomelet::FileMode;
using tomelet::test::ScratchDir;

// The i / 256 term stops the bytes repeating every 256: byte 256 is 1, while byte 0 is 0.
std::vector<uint8_t> Pattern(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 7 + i / 256);
  return v;
}

class BuffFileIOTest : public ::testing::Test {
 protected:
  // dir_ is declared before path_ and file_, so it is destroyed after the file has been closed.
  void SetUp() override {
    path_ = dir_ / "data.bin";
    tomelet::test::WriteBytes(path_, Pattern(10000));
    file_ = FileHandle::Open(path_, FileMode::Read);
    ASSERT_TRUE(file_.IsOpen());
  }
  ScratchDir dir_;
  std::filesystem::path path_;
  FileHandle file_;
};

TEST_F(BuffFileIOTest, ByteByByteThenLargeRead) {
  CPicloBuffFileIO io(file_);
  std::vector<uint8_t> expect = Pattern(10000);
  for (int i = 0; i < 3000; ++i) {
    uint8_t b = 0;
    ASSERT_TRUE(io.Read(&b, 1));
    ASSERT_EQ(b, expect[i]);
    // Tell counts the bytes handed out, not the file's position.
    ASSERT_EQ(io.Tell(), i + 1);
  }
  // 1096 bytes from the buffer, 3904 through one refill.
  std::vector<uint8_t> big(5000);
  // The first one-byte read filled 4096 bytes and 3000 were used, leaving 1096. The remaining 3904
  // is less than a buffer, so it comes through a second fill.
  ASSERT_TRUE(io.Read(big.data(), 5000));
  EXPECT_TRUE(std::equal(big.begin(), big.end(), expect.begin() + 3000));
  EXPECT_EQ(io.Tell(), 8000);
  EXPECT_EQ(file_.Tell(), 8192);  // two buffer fills; the file runs ahead of the stream
}

// A read of 6000 bytes is larger than the buffer, so it goes straight to the file and both
// positions agree.
TEST_F(BuffFileIOTest, ReadsOfAtLeastABufferBypassIt) {
  CPicloBuffFileIO io(file_);
  std::vector<uint8_t> big(6000);
  ASSERT_TRUE(io.Read(big.data(), 6000));
  EXPECT_EQ(file_.Tell(), 6000);
  EXPECT_EQ(io.Tell(), 6000);
  std::vector<uint8_t> expect = Pattern(10000);
  EXPECT_TRUE(std::equal(big.begin(), big.end(), expect.begin()));
}

TEST_F(BuffFileIOTest, ShortReadAtTheEnd) {
  CPicloBuffFileIO io(file_);
  ASSERT_EQ(io.Seek(9950, 0), 9950);
  std::vector<uint8_t> buf(100, 0xEE);
  // Only 50 bytes remain: they are copied and counted, the read reports failure and the rest of
  // buf is untouched.
  EXPECT_FALSE(io.Read(buf.data(), 100));
  EXPECT_EQ(io.Tell(), 10000);
  EXPECT_EQ(buf[49], Pattern(10000)[9999]);
  EXPECT_EQ(buf[50], 0xEE);
  // A zero-length read succeeds even at the end.
  EXPECT_TRUE(io.Read(buf.data(), 0));
  // A large read that runs out counts what it got.
  ASSERT_EQ(io.Seek(5000, 0), 5000);
  std::vector<uint8_t> big(8000);
  // The bypassing read runs out too: it gets 5000 of 8000 bytes and leaves the position at the
  // end.
  EXPECT_FALSE(io.Read(big.data(), 8000));
  EXPECT_EQ(io.Tell(), 10000);
}

TEST_F(BuffFileIOTest, SeekOrigins) {
  CPicloBuffFileIO io(file_);
  EXPECT_EQ(io.GetSize(), 10000);
  // From the end the offset is subtracted (10000 - 10 = 9990); from the current position it is
  // added (9990 - 90 = 9900).
  EXPECT_EQ(io.Seek(0, 2), 10000);
  EXPECT_EQ(io.Seek(10, 2), 9990);
  EXPECT_EQ(io.Seek(-90, 1), 9900);
  EXPECT_EQ(io.Seek(5, 7), 9900);  // unknown origin keeps the position
  uint8_t b = 0;
  ASSERT_TRUE(io.Read(&b, 1));
  EXPECT_EQ(b, Pattern(10000)[9900]);
  EXPECT_EQ(io.Seek(-1, 0), -1);  // unreachable: every read fails until a good seek
  EXPECT_FALSE(io.Read(&b, 1));
  EXPECT_EQ(io.Seek(2, 0), 2);
  ASSERT_TRUE(io.Read(&b, 1));
  EXPECT_EQ(b, Pattern(10000)[2]);
}

// An overwrite in the middle neither grows the file nor moves the end: after seeking to 4 and
// writing 4 bytes, Tell is 8 and the file stays 108 bytes.
TEST(BuffFileIO, WritesAreCountedAndSeekable) {
  ScratchDir dir;
  FileHandle file = FileHandle::Open(dir / "out.bin", FileMode::CreateAlways);
  ASSERT_TRUE(file.IsOpen());
  CPicloBuffFileIO io(file);
  std::vector<uint8_t> a(8, 1), b(100, 2), c(4, 9);
  ASSERT_TRUE(io.Write(a.data(), 8));
  ASSERT_TRUE(io.Write(b.data(), 100));
  EXPECT_EQ(io.Tell(), 108);
  ASSERT_EQ(io.Seek(4, 0), 4);
  ASSERT_TRUE(io.Write(c.data(), 4));
  EXPECT_EQ(io.Tell(), 8);
  // Closed before reading back, so anything still held by the writer has reached the file.
  file.Close();
  std::vector<uint8_t> got = tomelet::test::ReadBytes(dir / "out.bin");
  ASSERT_EQ(got.size(), 108u);
  EXPECT_EQ(got[3], 1);
  EXPECT_EQ(got[4], 9);
  EXPECT_EQ(got[7], 9);
  EXPECT_EQ(got[8], 2);
}

TEST(BuffFileIO, WriteToAFullDiskFails) {
  // Every write to /dev/full fails for lack of space, so the failure comes from the file itself.
  FileHandle full = FileHandle::Open("/dev/full", FileMode::ReadWrite);
  if (!full.IsOpen()) GTEST_SKIP() << "no /dev/full";
  CPicloBuffFileIO io(full);
  uint8_t data[16] = {};
  EXPECT_FALSE(io.Write(data, sizeof data));
  EXPECT_EQ(io.Tell(), 0);
}

TEST(BuffFileIO, FilesBeyond32BitPositionsAreRefused) {
  // A sparse file of 4 GiB + 100 bytes: its low 32 bits would pass for a 100-byte file.
  ScratchDir dir;
  FileHandle file = FileHandle::Open(dir / "huge.bin", FileMode::CreateAlways);
  ASSERT_TRUE(file.IsOpen());
  // The file is extended sparsely to 2^32 + 100 bytes, whose low 32 bits read as 100.
  if (ftruncate(file.Fd(), (int64_t{1} << 32) + 100) != 0) GTEST_SKIP() << "no sparse files here";
  CPicloBuffFileIO io(file);
  EXPECT_EQ(io.GetSize(), -1);
  EXPECT_EQ(io.Seek(0, 2), -1);
  uint8_t b = 0;
  EXPECT_FALSE(io.Read(&b, 1));
}

TEST(MemoryIO, BehavesLikeTheFileStream) {
  std::vector<uint8_t> bytes = Pattern(100);
  // The memory stream reads the caller's bytes in place, so bytes must outlive io.
  CPicloMemoryIO io(bytes.data(), bytes.size());
  EXPECT_EQ(io.GetSize(), 100);
  ASSERT_EQ(io.Seek(90, 0), 90);
  uint8_t buf[20] = {};
  // From 90, only 10 of the 20 bytes exist: buf[9] gets the last byte and the read reports
  // failure.
  EXPECT_FALSE(io.Read(buf, 20));
  EXPECT_EQ(buf[9], bytes[99]);
  EXPECT_EQ(io.Tell(), 100);
  EXPECT_EQ(io.Seek(10, 2), 90);
  // 90 - 91 is before the start: the seek gives -1 and the next read fails.
  EXPECT_EQ(io.Seek(-91, 1), -1);
  EXPECT_FALSE(io.Read(buf, 1));

  CPicloMemoryIO out;
  // With a limit of 10, the first 8 bytes fit, and the next 8 would end at 16.
  out.SetWriteLimit(10);
  EXPECT_TRUE(out.Write(buf, 8));
  EXPECT_FALSE(out.Write(buf, 8));  // past the limit: a full disk
  EXPECT_EQ(out.Tell(), 8);
  // Seeking past the written end is allowed; writing there still has to stay within the limit.
  ASSERT_EQ(out.Seek(12, 0), 12);
  EXPECT_FALSE(out.Write(buf, 1));
  out.SetWriteLimit(SIZE_MAX);
  EXPECT_TRUE(out.Write(buf, 1));
  // After the limit is lifted, a byte written at 12 makes the data 13 bytes long, and the gap from
  // 8 to 11 reads as zero.
  EXPECT_EQ(out.Data().size(), 13u);
  EXPECT_EQ(out.Data()[10], 0);
}

}  // namespace
