#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <new>

#include <unistd.h>

#include "imaging/PicloIO.h"
#include "imaging/PicloImage.h"
#include "imaging/PicloIsolate.h"
#include "tests/imaging/ImagingTestUtil.h"

namespace {

TEST(DecodeIsolated, ThePictureComesBack) {
  auto decode = [](CPicloImage* image, IPicloIO*) {
    PicloRgbQuad table[3] = {{1, 2, 3, 0}, {4, 5, 6, 0}, {7, 8, 9, 0}};
    if (!image->Create(5, 3, 8, 3, table)) return 0;
    image->pBits[image->nPitch * 2 + 4] = 2;
    return 7;
  };
  CPicloImage image;
  CPicloMemoryIO io;
  EXPECT_EQ(PicloDecodeIsolated(&image, &io, decode), 7);
  ASSERT_EQ(image.nWidth, 5);
  EXPECT_EQ(image.nBitCount, 8);
  EXPECT_EQ(image.GetPixelAddress(4, 2)[0], 2);
  PicloRgbQuad got[256];
  ASSERT_EQ(image.GetColorTable(got), 3);
  EXPECT_EQ(got[2].rgbRed, 9);
}

TEST(DecodeIsolated, ACrashingOrFailingDecoderIsAFailedDecode) {
  CPicloImage image;
  CPicloMemoryIO io;
  auto crash = [](CPicloImage*, IPicloIO*) -> int {
    std::raise(SIGKILL);
    return 1;
  };
  EXPECT_EQ(PicloDecodeIsolated(&image, &io, crash), 0);
  EXPECT_TRUE(image.IsEmpty());
  auto fail = [](CPicloImage* image, IPicloIO*) {
    image->Create(4, 4, 24, 0, nullptr);  // a partial picture stays in the child
    return 0;
  };
  EXPECT_EQ(PicloDecodeIsolated(&image, &io, fail), 0);
  EXPECT_TRUE(image.IsEmpty());
}

TEST(DecodeIsolated, AThrowingDecoderStaysInTheChild) {
  // Were the exception to unwind out of the child, the child would return here as a
  // second copy of this test; it reports itself through the pipe and leaves.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t parent = getpid();
  CPicloImage image;
  CPicloMemoryIO io;
  auto throws = [](CPicloImage* image, IPicloIO*) -> int {
    image->Create(4, 4, 24, 0, nullptr);
    throw std::bad_alloc();
  };
  int result = -1;
  try {
    result = PicloDecodeIsolated(&image, &io, throws);
  } catch (...) {
  }
  if (getpid() != parent) {
    (void)!write(fds[1], "x", 1);
    _exit(0);
  }
  close(fds[1]);
  char got = 0;
  EXPECT_EQ(read(fds[0], &got, 1), 0) << "the child escaped the isolated decode";
  close(fds[0]);
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(image.IsEmpty());
}

TEST(DecodeIsolated, JxrlibCrasherFailsCleanly) {
  // Found by fuzz_imaging_load: jxrlib's high-pass decoder reads far outside its tables.
  CPicloImage image;
  std::vector<uint8_t> bytes =
      tomelet::test::ReadBytes(std::string(TOMELET_TEST_DATA) + "/imaging/jxrlib-segv-decode-significant-run.jxr");
  ASSERT_FALSE(bytes.empty());
  EXPECT_EQ(tomelet::test::LoadBytes(bytes, &image), 0);
  EXPECT_TRUE(image.IsEmpty());
}

}  // namespace
