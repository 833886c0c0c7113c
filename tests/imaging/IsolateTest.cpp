// The decode helper (imaging/PicloIsolate.h), run through a test build of it that
// misbehaves on request: every way it can end or lie is a failed decode, and the
// parent is left whole.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "imaging/PicloIO.h"
#include "imaging/PicloImage.h"
#include "imaging/PicloInternal.h"
#include "imaging/PicloIsolate.h"
#include "imaging/helper/PicloHelper.h"
#include "imaging/PicloJpegXR.h"
#include "tests/imaging/ImagingTestUtil.h"

namespace tomelet::test {
namespace {

constexpr const char* kTestHelper = TOMELET_DECODE_TEST_HELPER;

int Decode(const char* decoder, CPicloImage* image, const std::vector<uint8_t>& page = {0}, int seconds = 20) {
  CPicloMemoryIO io(page.data(), page.size());
  return PicloDecodeIsolatedBy(kTestHelper, decoder, seconds, image, &io);
}

void ExpectNoChildLeft() {
  errno = 0;
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

TEST(DecodeIsolated, ThePictureComesBack) {
  CPicloImage image;
  EXPECT_EQ(Decode("picture", &image), 7);
  ASSERT_EQ(image.nWidth, 5);
  EXPECT_EQ(image.nHeight, 3);
  EXPECT_EQ(image.nBitCount, 8);
  EXPECT_EQ(image.GetPixelAddress(4, 2)[0], 2);
  PicloRgbQuad got[256];
  ASSERT_EQ(image.GetColorTable(got), 3);
  EXPECT_EQ(got[2].rgbRed, 9);
  ExpectNoChildLeft();
}

TEST(DecodeIsolated, APictureOfManyChunksComesBackWhole) {
  // Both sides hand the pixels over piece by piece and release what they copied: no
  // piece may be lost, doubled or released before it is copied.
  CPicloImage image;
  ASSERT_EQ(Decode("big", &image), 1);
  ASSERT_EQ(image.nWidth, 3001);
  ASSERT_EQ(image.nHeight, 1501);
  const size_t bytes = size_t{image.nPitch} * 1501;
  size_t wrong = 0;
  for (size_t i = 0; i < bytes; ++i) wrong += image.pBits[i] != static_cast<uint8_t>(i * 7 + i / 4099);
  EXPECT_EQ(wrong, 0u);
}

TEST(DecodeIsolated, EveryBadEndOrLyingAnswerIsAFailedDecode) {
  const char* cases[] = {
      "fail",             // the decoder's own failure, a partial picture left in the helper
      "crash",            // killed by a signal
      "throw",            // an exception out of the decoder
      "no-such-decoder",  // the helper refuses its argument
      "answer-then-bad-exit",
      "lie-huge", "lie-over-block", "lie-negative", "lie-zero-height", "lie-depth",
      "lie-colors-8", "lie-colors-4", "lie-colors-24", "lie-failed", "garbage",
  };
  for (const char* decoder : cases) {
    CPicloImage image;
    MakeTestPicture(&image, 4, 4);  // emptied whatever the outcome
    EXPECT_EQ(Decode(decoder, &image), 0) << decoder;
    EXPECT_TRUE(image.IsEmpty()) << decoder;
  }
  CPicloImage image;
  CPicloMemoryIO io("x", 1);
  EXPECT_EQ(PicloDecodeIsolatedBy("/nonexistent/tomelet-decode", "picture", 20, &image, &io), 0);
  ExpectNoChildLeft();
}

TEST(DecodeIsolated, AHelperPastTheTimeLimitIsKilled) {
  CPicloImage image;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Decode("hang", &image, {0}, 1), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
  EXPECT_TRUE(image.IsEmpty());
  ExpectNoChildLeft();
}

TEST(DecodeIsolated, WhatTheHelperStartsEndsWithIt) {
  ScratchDir dir;
  const std::string path = (dir / "pid").string();
  CPicloImage image;
  EXPECT_EQ(Decode("linger", &image, std::vector<uint8_t>(path.begin(), path.end())), 7);
  int pid = 0;
  std::ifstream(path) >> pid;
  ASSERT_GT(pid, 1);
  // Killed with the helper's process group; gone, or a zombie until its new parent
  // reaps it.
  bool gone = false;
  for (int i = 0; i < 500 && !gone; ++i) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string field, state;
    gone = !(stat >> field >> field >> state) || state == "Z" || state == "X";
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(gone) << "process " << pid << " outlived its helper";
  if (!gone) kill(pid, SIGKILL);
}

TEST(DecodeIsolated, TheBlockCannotBeCutShortUnderTheParent) {
  // The helper answers, then tries to shrink the block: were that possible, the
  // parent's reads past the new end would kill it.
  CPicloImage image;
  EXPECT_EQ(Decode("shrink-block", &image), 1);
  EXPECT_EQ(image.nWidth, 3001);
}

TEST(DecodeIsolated, TheHelperGivesWhatTheDecoderGivesInProcess) {
  CPicloImage source;
  MakeTestPicture(&source, 203, 97);
  CPicloMemoryIO encoded;
  ASSERT_TRUE(PicloSaveJpegXRToIO(&source, &encoded, 10));
  const std::vector<uint8_t> bytes = encoded.Data();
  CPicloImage helper, direct;
  ASSERT_EQ(Decode("jpegxr", &helper, bytes), 1);
  ASSERT_EQ(PicloDecodeJpegXRInProcess(&direct, bytes), 1);
  EXPECT_TRUE(SamePixels(helper, direct));
  // The shipped helper, found beside the program or in the build tree, does the same.
  CPicloImage loaded;
  ASSERT_NE(LoadBytes(bytes, &loaded), 0);
  EXPECT_TRUE(SamePixels(loaded, direct));
}

TEST(DecodeIsolated, JxrlibCrasherFailsCleanly) {
  // Found by fuzz_imaging_load: jxrlib's high-pass decoder reads far outside its tables.
  CPicloImage image;
  std::vector<uint8_t> bytes =
      ReadBytes(std::string(TOMELET_TEST_DATA) + "/imaging/jxrlib-segv-decode-significant-run.jxr");
  ASSERT_FALSE(bytes.empty());
  EXPECT_EQ(LoadBytes(bytes, &image), 0);
  EXPECT_TRUE(image.IsEmpty());
}

}  // namespace
}  // namespace tomelet::test
