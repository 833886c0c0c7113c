// The decode helper (imaging/PicloIsolate.h), run through a test build of it that
// misbehaves on request: every way it can end or lie is a failed decode, and the
// parent is left whole.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "imaging/PicloIO.h"
#include "imaging/PicloImage.h"
#include "imaging/PicloInternal.h"
#include "imaging/PicloIsolate.h"
#include "imaging/PicloIsolateBlock.h"
#include "imaging/helper/PicloHelper.h"
#include "imaging/PicloJpegXR.h"
#include "tests/imaging/ImagingTestUtil.h"

namespace tomelet::test {
namespace {

constexpr const char* kTestHelper = TOMELET_DECODE_TEST_HELPER;
constexpr const char* kShippedHelper = TOMELET_DECODE_HELPER;

int Decode(const char* decoder, CPicloImage* image, const std::vector<uint8_t>& page = {0}, int seconds = 20) {
  CPicloMemoryIO io(page.data(), page.size());
  return PicloDecodeIsolatedBy(kTestHelper, decoder, seconds, image, &io);
}

void ExpectNoChildLeft() {
  errno = 0;
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

// A helper run by hand as the parent runs it, seen once it has ended but before it is
// reaped: its /proc entries still tell how it was boxed in.
struct SHelperRun {
  int status = -1;
  std::string procStatus;
  std::string limits;
};

std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

SHelperRun RunHelper(const char* helper, const char* decoder, const std::vector<uint8_t>& page) {
  SHelperRun run;
  const int pageFd = memfd_create("page", MFD_CLOEXEC);
  const int blockFd = memfd_create("block", MFD_CLOEXEC);
  if (pageFd < 0 || blockFd < 0 || write(pageFd, page.data(), page.size()) != static_cast<ssize_t>(page.size()) ||
      ftruncate(blockFd, static_cast<off_t>(kPicloBlockBytes)) != 0)
    return run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pageFd, kPicloHelperPageFd);
  posix_spawn_file_actions_adddup2(&actions, blockFd, kPicloHelperBlockFd);
  const std::string parent = std::to_string(getpid());
  char* const argv[] = {const_cast<char*>("tomelet-decode"), const_cast<char*>(decoder),
                        const_cast<char*>(parent.c_str()), nullptr};
  char* const envp[] = {nullptr};
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, helper, &actions, nullptr, argv, envp);
  posix_spawn_file_actions_destroy(&actions);
  close(pageFd);
  close(blockFd);
  if (spawned != 0) return run;
  siginfo_t info{};
  while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
  }
  const std::string proc = "/proc/" + std::to_string(pid);
  run.procStatus = ReadText(proc + "/status");
  run.limits = ReadText(proc + "/limits");
  waitpid(pid, &run.status, 0);
  return run;
}

// The value of a line of /proc/<pid>/status, or the words of one of /proc/<pid>/limits.
std::string Field(const std::string& text, const std::string& name) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(name, 0) != 0) continue;
    std::istringstream rest(line.substr(name.size()));
    std::string word, words;
    while (rest >> word) words += (words.empty() ? "" : " ") + word;
    return words;
  }
  return "?";
}

std::vector<uint8_t> SmallJpegXR() {
  CPicloImage source;
  MakeTestPicture(&source, 33, 21);
  CPicloMemoryIO encoded;
  EXPECT_TRUE(PicloSaveJpegXRToIO(&source, &encoded, 10));
  return encoded.Data();
}

TEST(DecodeIsolated, TheShippedHelperIsBoxedIn) {
  const SHelperRun run = RunHelper(kShippedHelper, "jpegxr", SmallJpegXR());
  ASSERT_TRUE(WIFEXITED(run.status)) << run.status;
  EXPECT_EQ(WEXITSTATUS(run.status), 0);
  EXPECT_EQ(Field(run.procStatus, "NoNewPrivs:"), "1");
  EXPECT_EQ(Field(run.procStatus, "Seccomp:"), "2");  // a filter
  EXPECT_EQ(Field(run.limits, "Max core file size"), "0 0 bytes");
  EXPECT_EQ(Field(run.limits, "Max cpu time"),
            std::to_string(kPicloIsolatedDecodeSeconds) + " " + std::to_string(kPicloIsolatedDecodeSeconds + 1) +
                " seconds");
#if !defined(__SANITIZE_ADDRESS__)
  // Within the picture cap a few times over, far from unlimited.
  const std::string space = Field(run.limits, "Max address space");
  ASSERT_NE(space.find(" bytes"), std::string::npos) << space;
  const uint64_t bytes = std::stoull(space);
  EXPECT_GT(bytes, 2 * kPicloMaxImageBytes);
  EXPECT_LT(bytes, 16 * kPicloMaxImageBytes);
#endif
}

TEST(DecodeIsolated, AForbiddenCallKillsTheHelperAndFailsOnlyItsPage) {
  // Opening a file, as a decoder steered by a hostile page might: the filter kills it.
  const SHelperRun run = RunHelper(kTestHelper, "forbidden", {0});
  ASSERT_TRUE(WIFSIGNALED(run.status)) << run.status;
  EXPECT_EQ(WTERMSIG(run.status), SIGSYS);
  CPicloImage image;
  EXPECT_EQ(Decode("forbidden", &image), 0);
  EXPECT_TRUE(image.IsEmpty());
  // The next page decodes as ever.
  EXPECT_EQ(Decode("picture", &image), 7);
  ExpectNoChildLeft();
}

TEST(DecodeIsolated, ACrashLeavesNoCoreFile) {
  // A helper crashing with core files allowed, in a folder of ours: the core file
  // (it would hold the page and the whole answer block) goes nowhere.
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_CORE, &saved), 0);
  rlimit unlimited{saved.rlim_max, saved.rlim_max};
  ASSERT_EQ(setrlimit(RLIMIT_CORE, &unlimited), 0);
  ScratchDir dir;
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  const bool rootHadCore = std::filesystem::exists("/core");
  CPicloImage image;
  const std::vector<uint8_t> bytes =
      ReadBytes(std::string(TOMELET_TEST_DATA) + "/imaging/jxrlib-segv-decode-significant-run.jxr");
  const int result = LoadBytes(bytes, &image);
  std::filesystem::current_path(before);
  setrlimit(RLIMIT_CORE, &saved);
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  if (!rootHadCore) {
    EXPECT_FALSE(std::filesystem::exists("/core"));
  }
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

// A job's stop ends a helper still at work at once, not at the time limit; a decode
// asked for after the stop starts no helper.
TEST(DecodeIsolated, AStopEndsTheHelperAtOnce) {
  std::atomic<bool> stop{false};
  CPicloIsolateStop watch(stop);
  std::thread stopper([&stop] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    stop = true;
  });
  CPicloImage image;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Decode("hang", &image, {0}, kPicloIsolatedDecodeSeconds), 0);
  stopper.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(kPicloIsolatedDecodeSeconds / 2));
  EXPECT_TRUE(image.IsEmpty());
  ExpectNoChildLeft();
  EXPECT_EQ(Decode("picture", &image), 0);
  // Other threads, and this one once the watch has ended, do not see the stop.
  int other = 0;
  std::thread([&other] {
    CPicloImage picture;
    other = Decode("picture", &picture);
  }).join();
  EXPECT_EQ(other, 7);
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
