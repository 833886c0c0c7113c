/*
 * Tests CVornIOWin on files in a scratch folder: reads served from its buffer or straight from the
 * file, seeks from the start, the current position or the end (origins 0, 1, 2, where the end
 * origin counts back by a positive offset), one-way read or write modes, modification time,
 * truncation on a write open, failed creation and positions beyond 32 bits. The Counting helper
 * makes byte k equal k mod 256, so every byte read shows its own offset.
 */
#include "container/VornIO.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <numeric>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/container/VornTestUtil.h"

namespace {

using vorntest::ReadFile;
using vorntest::WriteFile;

class VornIOTest : public vorntest::ScratchTest {
 protected:

  // A file whose byte k is k mod 256.
  std::filesystem::path Counting(const char* name, size_t size) {
    std::vector<uint8_t> b(size);
    for (size_t i = 0; i < size; ++i) b[i] = static_cast<uint8_t>(i);
    WriteFile(dir_ / name, b);
    return dir_ / name;
  }
};

TEST_F(VornIOTest, ReadsThroughBufferAndStraight) {
  auto path = Counting("p.bin", 10000);
  auto io = CVornIOWin::Create(path, false);
  ASSERT_TRUE(io);
  EXPECT_EQ(io->GetSize(), 10000);

  uint8_t buf[6000];
  ASSERT_TRUE(io->Read(buf, 100));  // fills the buffer
  EXPECT_EQ(buf[99], 99);
  // From position 100, -50 relative to the current position lands at 50, still among the buffered
  // bytes.
  EXPECT_EQ(io->Seek(-50, 1), 50);  // inside the buffer
  ASSERT_TRUE(io->Read(buf, 50));
  EXPECT_EQ(buf[0], 50);
  EXPECT_EQ(buf[49], 99);
  EXPECT_EQ(io->Seek(0, 1), 100);
  ASSERT_TRUE(io->Read(buf, 6000));  // rest of the buffer, then straight from the file
  for (int i = 0; i < 6000; ++i) ASSERT_EQ(buf[i], static_cast<uint8_t>(100 + i)) << i;
  // 100 + 6000 = 6100, so the next byte is 6100 mod 256 = 212.
  EXPECT_EQ(io->Tell(), 6100);
  ASSERT_TRUE(io->Read(buf, 10));
  EXPECT_EQ(buf[0], static_cast<uint8_t>(6100));

  // Origin 2 counts back from the end: 10000 - 10 = 9990, and reading those 10 bytes reaches the
  // end.
  EXPECT_EQ(io->Seek(10, 2), 9990);
  ASSERT_TRUE(io->Read(buf, 10));
  EXPECT_TRUE(io->IsEOF());
  EXPECT_FALSE(io->Read(buf, 1));

  EXPECT_EQ(io->Seek(4096, 0), 4096);
  ASSERT_TRUE(io->Read(buf, 4096));
  EXPECT_EQ(buf[0], 0);
  EXPECT_EQ(io->Seek(-10, 0), -1);  // before the start: refused, position kept
  // Reading 4096 bytes from 4096 left the position at 8192, which the refused seek keeps.
  EXPECT_EQ(io->Tell(), 8192);
}

TEST_F(VornIOTest, ReadingPastTheEndFailsAfterConsumingTheRest) {
  auto io = CVornIOWin::Create(Counting("s.bin", 100), false);
  ASSERT_TRUE(io);
  uint8_t buf[200];
  // Asking for 150 of 100 bytes fails yet leaves the position at the end; an exact-size read
  // succeeds.
  EXPECT_FALSE(io->Read(buf, 150));
  EXPECT_EQ(io->Tell(), 100);
  EXPECT_TRUE(io->IsEOF());
  auto fresh = CVornIOWin::Create(dir_ / "s.bin", false);
  ASSERT_TRUE(fresh->Read(buf, 100));
  EXPECT_TRUE(fresh->IsEOF());
}

TEST_F(VornIOTest, ModesRefuseTheOtherDirection) {
  auto path = Counting("m.bin", 10);
  auto reader = CVornIOWin::Create(path, false);
  EXPECT_FALSE(reader->Write("x", 1));
  EXPECT_FALSE(reader->SetFileTime(0));

  auto writer = CVornIOWin::Create(dir_ / "w.bin", true);
  ASSERT_TRUE(writer);
  char c;
  EXPECT_FALSE(writer->Read(&c, 1));
  ASSERT_TRUE(writer->Write("hello", 5));
  EXPECT_EQ(writer->Tell(), 5);
  EXPECT_EQ(writer->Seek(1, 0), 1);
  // Overwriting at offset 1 turns "el" into "EL" without changing the size, so the end stays at 5.
  ASSERT_TRUE(writer->Write("EL", 2));
  EXPECT_EQ(writer->Seek(0, 2), 5);
  ASSERT_TRUE(writer->SetFileTime(0));
  EXPECT_TRUE(writer->Close());
  EXPECT_TRUE(writer->Close());  // a second close is harmless
  auto bytes = ReadFile(dir_ / "w.bin");
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "hELlo");
  struct stat st;
  ASSERT_EQ(stat((dir_ / "w.bin").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, 0);  // 1970-01-01 00:00:00 UTC

  // An existing file is emptied by a write open.
  auto again = CVornIOWin::Create(dir_ / "w.bin", true);
  ASSERT_TRUE(again);
  again.reset();
  EXPECT_TRUE(ReadFile(dir_ / "w.bin").empty());
}

TEST_F(VornIOTest, CreateFailsWithoutAFile) {
  EXPECT_EQ(CVornIOWin::Create(dir_ / "missing.bin", false), nullptr);
  EXPECT_EQ(CVornIOWin::Create(dir_ / "no-such-folder" / "x.zbk", true), nullptr);
}

TEST_F(VornIOTest, PositionsBeyond4GiB) {
  // A sparse file: no disk space is used.
  const int64_t size = (int64_t{5} << 30) + 3;
  {
    int fd = ::open((dir_ / "big.bin").c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, "xyz", 3, size - 3), 3);
    ::close(fd);
  }
  auto io = CVornIOWin::Create(dir_ / "big.bin", false);
  ASSERT_TRUE(io);
  EXPECT_EQ(io->GetSize(), size);
  // The end-relative seek and the read work at an offset above 4 GiB.
  EXPECT_EQ(io->Seek(3, 2), size - 3);
  char buf[3];
  ASSERT_TRUE(io->Read(buf, 3));
  EXPECT_EQ(std::string(buf, 3), "xyz");
  EXPECT_TRUE(io->IsEOF());
}

}  // namespace
