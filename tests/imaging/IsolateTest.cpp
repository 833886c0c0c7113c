// The decode helper (imaging/PicloIsolate.h), run through a test build of it that
// misbehaves on request: every way it can end or lie is a failed decode, and the
// parent is left whole.

#include <elf.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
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
#include "tests/imaging/formats/DngWriter.h"
#include "tests/support/BoxedChild.h"
#include "tests/support/ChildRun.h"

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

// Whether the process ends within about ten seconds: gone, or a zombie until its new
// parent reaps it. One still there is killed.
bool EndsSoon(int pid) {
  for (int i = 0; i < 1000; ++i) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string field, state;
    if (!(stat >> field >> field >> state) || state == "Z" || state == "X") return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  return false;
}

SHelperRun RunHelper(const char* helper, const char* decoder, const std::vector<uint8_t>& page,
                     std::string parent = std::to_string(getpid())) {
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

std::vector<uint8_t> SmallJpegXR(uint32_t width = 33, uint32_t height = 21) {
  CPicloImage source;
  MakeTestPicture(&source, width, height);
  CPicloMemoryIO encoded;
  EXPECT_TRUE(PicloSaveJpegXRToIO(&source, &encoded, 10));
  return encoded.Data();
}

TEST(DecodeIsolated, TheShippedHelperIsBoxedIn) {
  const SHelperRun run = RunHelper(kShippedHelper, "jpegxr", SmallJpegXR());
  ASSERT_TRUE(WIFEXITED(run.status)) << run.status;
  EXPECT_EQ(WEXITSTATUS(run.status), 0);
  EXPECT_EQ(ProcField(run.procStatus, "NoNewPrivs:"), "1");
  EXPECT_EQ(ProcField(run.procStatus, "Seccomp:"), "2");  // a filter
  EXPECT_EQ(ProcField(run.limits, "Max core file size"), "0 0 bytes");
  EXPECT_EQ(ProcField(run.limits, "Max cpu time"),
            std::to_string(kPicloIsolatedDecodeSeconds) + " " + std::to_string(kPicloIsolatedDecodeSeconds + 1) +
                " seconds");
#if !defined(__SANITIZE_ADDRESS__)
  // Within the picture cap a few times over, far from unlimited.
  const std::string space = ProcField(run.limits, "Max address space");
  ASSERT_NE(space.find(" bytes"), std::string::npos) << space;
  const uint64_t bytes = std::stoull(space);
  EXPECT_GT(bytes, 2 * kPicloMaxImageBytes);
  EXPECT_LT(bytes, 16 * kPicloMaxImageBytes);
#endif
}

// Each call on its own, so that no other call in the same run is what gets the helper
// killed. The sanitizer's runtime needs a few of them in sanitizer builds.
TEST(DecodeIsolated, EachForbiddenCallKillsTheHelper) {
  const char* calls[] = {
      "openat", "close", "read", "write", "ioctl", "getpid", "kill", "socket", "fork", "execve", "prctl",
      "setrlimit", "pipe2", "sigaltstack", "mmap-exec", "mprotect-exec", "mremap-fixed", "mremap-dontunmap",
      "madvise-willneed", "madvise-dontfork", "madvise-free", "futex-wait", "futex-wake-shared",
  };
#ifdef TOMELET_ADDRESS_SANITIZER
  // (Opening a file is refused there, not killed: the sanitizer's reporter falls back
  // to what it read before.)
  const std::set<std::string> sanitizerCalls = {"close", "write", "ioctl", "pipe2", "sigaltstack", "getpid", "openat"};
#else
  const std::set<std::string> sanitizerCalls;
#endif
  for (const std::string call : calls) {
    if (sanitizerCalls.count(call) != 0) continue;
    const SHelperRun run = RunHelper(kTestHelper, ("call-" + call).c_str(), {0});
    EXPECT_TRUE(WIFSIGNALED(run.status) && WTERMSIG(run.status) == SIGSYS) << call << ": " << run.status;
  }
  // The calls the allocator, the decoders and the answer make get through.
  const SHelperRun allowed = RunHelper(kTestHelper, "allowed", {0});
  EXPECT_TRUE(WIFEXITED(allowed.status) && WEXITSTATUS(allowed.status) == 0) << allowed.status;
  // A killed helper fails its page only: the next page decodes as ever.
  CPicloImage image;
  EXPECT_EQ(Decode("call-socket", &image), 0);
  EXPECT_TRUE(image.IsEmpty());
  EXPECT_EQ(Decode("allowed", &image), 7);
  ExpectNoChildLeft();
}

// The helper as the parent starts it, seen from outside while it works.
TEST(DecodeIsolated, TheWorkingHelperIsBoxedIn) {
  std::atomic<bool> stop{false};
  std::thread decode([&stop] {
    CPicloIsolateStop watch(stop);
    CPicloImage image;
    Decode("hang", &image, {0}, 60);
  });
  const pid_t helper = BoxedChild();
  std::string cwd, environ;
  std::vector<std::string> fds;
  std::string status;
  if (helper > 0) {
    const std::filesystem::path proc = "/proc/" + std::to_string(helper);
    cwd = std::filesystem::read_symlink(proc / "cwd").string();
    environ = ReadText(proc / "environ");
    for (const auto& entry : std::filesystem::directory_iterator(proc / "fd")) fds.push_back(entry.path().filename());
    status = ReadText(proc / "status");
  }
  stop = true;
  decode.join();
  ASSERT_GT(helper, 0);
  EXPECT_EQ(cwd, "/");
  EXPECT_EQ(environ, "");
  std::sort(fds.begin(), fds.end());
  EXPECT_EQ(fds, (std::vector<std::string>{"0", "1", "2"}));
  EXPECT_EQ(ProcField(status, "NoNewPrivs:"), "1");
  // No capability left, also when the program runs as root.
  for (const char* set : {"CapInh:", "CapPrm:", "CapEff:", "CapAmb:"})
    EXPECT_EQ(ProcField(status, set), "0000000000000000") << set;
  if (geteuid() == 0) {
    EXPECT_EQ(ProcField(status, "CapBnd:"), "0000000000000000");
  }
  ExpectNoChildLeft();
}

// Its relocations are resolved at start and their table made read-only.
TEST(DecodeIsolated, TheShippedHelperHasFullRelro) {
  const std::vector<uint8_t> file = ReadBytes(kShippedHelper);
  ASSERT_GE(file.size(), sizeof(Elf64_Ehdr));
  Elf64_Ehdr header;
  std::memcpy(&header, file.data(), sizeof header);
  ASSERT_EQ(std::memcmp(header.e_ident, ELFMAG, SELFMAG), 0);
  bool relro = false, now = false;
  for (size_t i = 0; i < header.e_phnum; ++i) {
    Elf64_Phdr program;
    const size_t at = header.e_phoff + i * header.e_phentsize;
    ASSERT_LE(at + sizeof program, file.size());
    std::memcpy(&program, file.data() + at, sizeof program);
    relro = relro || program.p_type == PT_GNU_RELRO;
    if (program.p_type != PT_DYNAMIC) continue;
    for (size_t d = 0; d + sizeof(Elf64_Dyn) <= program.p_filesz; d += sizeof(Elf64_Dyn)) {
      Elf64_Dyn entry;
      ASSERT_LE(program.p_offset + d + sizeof entry, file.size());
      std::memcpy(&entry, file.data() + program.p_offset + d, sizeof entry);
      now = now || (entry.d_tag == DT_FLAGS && (entry.d_un.d_val & DF_BIND_NOW) != 0) ||
            (entry.d_tag == DT_FLAGS_1 && (entry.d_un.d_val & DF_1_NOW) != 0) || entry.d_tag == DT_BIND_NOW;
    }
  }
  EXPECT_TRUE(relro);
  EXPECT_TRUE(now);
}

// The wait status of a program run with the arguments, sharing this one's output.
int RunStatus(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = -1;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

// The test helper as a parent of its own helper (its "drive" modes), decoding a file of
// the given bytes with mode, under the shell's ulimit options when given, with only
// room bytes of its address space left to it when given: its result, or 100 + the
// failure's kind (any other status: the parent itself could not run).
int DrivePage(const ScratchDir& dir, const std::string& mode, const std::vector<uint8_t>& bytes,
              const std::string& ulimit, uint64_t room = 0, const std::vector<std::string>& prefix = {}) {
  const std::string page = (dir / "page").string();
  WriteBytes(page, bytes);
  std::vector<std::string> drive = {kTestHelper, "drive", mode, page};
  if (room > 0) drive = {kTestHelper, "drive-with-room", std::to_string(room), mode, page};
  std::vector<std::string> args = prefix;
  if (!ulimit.empty()) {
    for (const char* word : {"bash", "-c", "ulimit $1 && exec \"$0\" \"${@:2}\""}) args.push_back(word);
    args.push_back(drive[0]);
    args.push_back(ulimit);
    args.insert(args.end(), drive.begin() + 1, drive.end());
  } else {
    args.insert(args.end(), drive.begin(), drive.end());
  }
  const int status = RunStatus(args);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int DriveStatus(const ScratchDir& dir, const std::string& mode, const std::string& ulimit = "",
                const std::vector<std::string>& prefix = {}) {
  return DrivePage(dir, mode, {0, 1, 2, 3}, ulimit, 0, prefix);
}

constexpr int kDrivenBeyondUserLimits = 100 + static_cast<int>(PicloIsolatedFailure::kBeyondUserLimits);
constexpr int kDrivenPageFailed = 100 + static_cast<int>(PicloIsolatedFailure::kPage);

// A user's hard limit below what the helper asks for: pages within it decode, a page
// that needs more is told as beyond the user's limits, not as damaged, however the
// decoder gives up when its memory runs out.
TEST(DecodeIsolated, APageBeyondTheUsersHardLimitsIsToldAsSuch) {
  ScratchDir dir;
  const struct {
    const char* mode;
    const char* ulimit;
    int told;
  } cases[] = {
      {"picture", "-t 5", 7},
      // Soft and hard CPU limits equal: the kernel kills the helper (SIGKILL).
      {"hang", "-t 1", kDrivenBeyondUserLimits},
      // The soft limit below the hard one: SIGXCPU comes first.
      {"hang", "-t 2", kDrivenBeyondUserLimits},
#ifndef TOMELET_ADDRESS_SANITIZER
      // (The sanitizer's shadow memory needs an address space without limit.)
      {"picture", "-v 1500000", 7},
      {"hog", "-v 1500000", kDrivenBeyondUserLimits},
      {"hog-then-throw", "-v 1500000", kDrivenBeyondUserLimits},
      // Where the exception cannot be caught (LibRaw's parallel regions).
      {"hog-then-terminate", "-v 1500000", kDrivenBeyondUserLimits},
      {"hog-then-abort", "-v 1500000", kDrivenBeyondUserLimits},
      // libjpeg's default error handler inside LibRaw.
      {"hog-then-exit", "-v 1500000", kDrivenBeyondUserLimits},
      // So small that a block for a page of unknown size (the largest) cannot even be
      // mapped.
      {"picture", "-v 400000", kDrivenBeyondUserLimits},
      // Within the helper's own limit, running out is the page's fault.
      {"hog", "", kDrivenPageFailed},
      {"hog-then-terminate", "", kDrivenPageFailed},
      {"hog-then-exit", "", kDrivenPageFailed},
#endif
  };
  for (const auto& c : cases) EXPECT_EQ(DriveStatus(dir, c.mode, c.ulimit), c.told) << c.mode << " " << c.ulimit;
}

// The parent takes the answer through a mapping of its header and pixels only: a block
// for a page of unknown size is the largest (512 MiB), which a parent with little room
// left could not map whole beside the picture. With too little room for the picture and
// its mapping, the page is beyond the user's limits, not damaged.
TEST(DecodeIsolated, TheParentMapsOnlyTheAnswersHeaderAndPixels) {
#ifdef TOMELET_ADDRESS_SANITIZER
  GTEST_SKIP() << "the sanitizer's shadow memory needs an address space without limit";
#else
  ScratchDir dir;
  // The picture is 13.5 MB, held once as the image and once mapped.
  EXPECT_EQ(DrivePage(dir, "big", {0, 1, 2, 3}, "-v 1500000", uint64_t{64} << 20), 1);
  EXPECT_EQ(DrivePage(dir, "big", {0, 1, 2, 3}, "-v 1500000", uint64_t{16} << 20), kDrivenBeyondUserLimits);
#endif
}

// A helper taken over by a hostile page may claim a picture just past the block sized
// from the page's header: by the least a picture's size can differ (4 bytes: rows are
// padded to 4) or by a page. Mapped, the pixels past the block's end would kill the
// parent with a bus error; the page fails and the parent lives.
TEST(DecodeIsolated, AnAnswerJustPastABlockSizedFromThePageFailsThePage) {
  ScratchDir dir;
  const std::vector<uint8_t> page = SmallJpegXR();
  for (const char* mode : {"lie-past-block-4", "lie-past-block-4096"})
    EXPECT_EQ(DrivePage(dir, mode, page, ""), kDrivenPageFailed) << mode;
}

// A page of a known small size has the address space of its own block, not of the
// largest: a damaged small page cannot take a picture at the cap more than it needs, and
// running away under a user's limit that leaves it what it needs is the page's fault.
TEST(DecodeIsolated, ASmallPagesHelperCountsOnlyItsOwnBlock) {
#ifdef TOMELET_ADDRESS_SANITIZER
  GTEST_SKIP() << "the sanitizer's shadow memory needs an address space without limit";
#else
  // The address-space limit of a helper at work on page, read from outside; 0 when
  // none turned up.
  auto whileAtWork = [](const std::vector<uint8_t>& page) -> uint64_t {
    std::atomic<bool> stop{false};
    std::thread decode([&] {
      CPicloIsolateStop watch(stop);
      CPicloImage image;
      Decode("hang", &image, page, kPicloIsolatedDecodeSeconds);
    });
    const pid_t helper = BoxedChild();
    const std::string limits = helper > 0 ? ReadText("/proc/" + std::to_string(helper) + "/limits") : "";
    PicloStopIsolated(stop);
    decode.join();
    const std::string space = ProcField(limits, "Max address space");
    return space.find(" bytes") != std::string::npos ? std::stoull(space) : 0;
  };
  const std::vector<uint8_t> small = SmallJpegXR();
  const uint64_t ofSmall = whileAtWork(small);
  const uint64_t ofUnknown = whileAtWork({0});
  ASSERT_GT(ofSmall, 0u);
  ASSERT_GT(ofUnknown, 0u);
  // The largest block, less what a 33 x 21 picture's block and page take.
  const int64_t less = static_cast<int64_t>(ofUnknown) - static_cast<int64_t>(ofSmall);
  EXPECT_GE(less, static_cast<int64_t>(kPicloMaxImageBytes) - (64 << 10)) << ofSmall << " against " << ofUnknown;
  EXPECT_LE(less, static_cast<int64_t>(kPicloBlockBytes));
  // A user's hard limit half a cap below the largest block's limit cuts no small page's.
  ScratchDir dir;
  const std::string ulimit = "-v " + std::to_string((ofUnknown - kPicloMaxImageBytes / 2) >> 10);
  EXPECT_EQ(DrivePage(dir, "hog", small, ulimit), kDrivenPageFailed) << ulimit;
#endif
}

// The kernel's out-of-memory killer, or a user, may kill a helper: with no limit of the
// user's cut, that is the page's failure, not the user's limits.
TEST(DecodeIsolated, AHelperKilledFromOutsideIsNotBlamedOnTheUsersLimits) {
  std::atomic<bool> stop{false};
  int result = -1;
  PicloIsolatedFailure why = PicloIsolatedFailure::kNone;
  std::thread decode([&] {
    CPicloIsolateStop watch(stop);
    CPicloImage image;
    CPicloMemoryIO io("x", 1);
    result = PicloDecodeIsolatedBy(kTestHelper, "hang", kPicloIsolatedDecodeSeconds, &image, &io, &why);
  });
  const pid_t helper = BoxedChild();
  if (helper > 0) kill(helper, SIGKILL);
  else PicloStopIsolated(stop);
  decode.join();
  ASSERT_GT(helper, 0);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(why, PicloIsolatedFailure::kPage);
}

// Another process of the helper's own user may not read its environment or memory
// (the helper is not dumpable): run as nobody in a child, whose helper is nobody's too.
TEST(DecodeIsolated, TheHelperIsClosedToItsUsersOtherProcesses) {
  const std::string answer = InChild([]() -> std::string {
    if (!BecomeOtherUser()) return kChildSkip;
    std::atomic<bool> stop{false};
    std::thread decode([&stop] {
      CPicloIsolateStop watch(stop);
      CPicloImage image;
      Decode("hang", &image, {0}, kPicloIsolatedDecodeSeconds);
    });
    const pid_t helper = BoxedChild();
    std::string wrong = helper > 0 ? "" : "no helper turned up";
    for (const char* file : {"environ", "mem"}) {
      if (helper <= 0) break;
      const std::string path = "/proc/" + std::to_string(helper) + "/" + file;
      const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd >= 0) {
        wrong += std::string(file) + " could be opened; ";
        close(fd);
      } else if (errno != EACCES) {
        wrong += std::string(file) + ": " + std::strerror(errno) + "; ";
      }
    }
    PicloStopIsolated(stop);
    decode.join();
    return wrong;
  });
  if (answer == kChildSkip) GTEST_SKIP() << "becoming another user needs root";
  EXPECT_EQ(answer, "");
}

// Under a cut address-space limit a page decodes or is told as beyond the user's
// limits, never as damaged, wherever the decode runs out (LibRaw's parallel regions
// among them), across the band of limits where a small page starts to fit; and a page
// needs room for its own picture only, not for the largest page's.
TEST(DecodeIsolated, UnderACutAddressSpaceAPageDecodesOrIsToldAsBeyondTheLimits) {
#ifdef TOMELET_ADDRESS_SANITIZER
  GTEST_SKIP() << "the sanitizer's shadow memory needs an address space without limit";
#else
  ScratchDir dir;
  DngRecipe recipe;
  recipe.width = 768, recipe.height = 512;
  ASSERT_TRUE(WriteDng(dir / "page.dng", recipe));
  CPicloImage source;
  MakeTestPicture(&source, 768, 512);
  CPicloMemoryIO encoded;
  ASSERT_TRUE(PicloSaveJpegXRToIO(&source, &encoded, 30));
  const std::pair<const char*, std::vector<uint8_t>> pages[] = {{"dng", ReadBytes(dir / "page.dng")},
                                                                {"jpegxr", encoded.Data()}};
  constexpr uint64_t kStepKiB = 512;
  constexpr uint64_t kLargestBlockKiB = kPicloBlockBytes >> 10;
  auto answered = [](int told) { return told == 1 || (told >= 100 && told <= 103); };
  for (const auto& [decoder, page] : pages) {
    auto under = [&, decoder = decoder, &page = page](uint64_t kib) {
      return DrivePage(dir, decoder, page, "-v " + std::to_string(kib));
    };
    // Fits, though the largest answer block would not fit beside it.
    ASSERT_EQ(under(kLargestBlockKiB), 1) << decoder;
    // The least limit it fits, found by halving; below, the test's own parent stops
    // running at some point.
    uint64_t fits = kLargestBlockKiB, short_ = 0;
    while (fits - short_ > kStepKiB) {
      const uint64_t kib = (fits + short_) / 2;
      const int told = under(kib);
      if (told == 1) {
        fits = kib;
      } else {
        EXPECT_TRUE(!answered(told) || told == kDrivenBeyondUserLimits) << decoder << " under " << kib << " KiB: " << told;
        short_ = kib;
      }
    }
    // Every step below, down to where the parent cannot run.
    int toldBeyond = 0;
    for (uint64_t kib = fits - kStepKiB; kib >= kStepKiB; kib -= kStepKiB) {
      const int told = under(kib);
      if (!answered(told)) break;
      EXPECT_EQ(told, kDrivenBeyondUserLimits) << decoder << " under " << kib << " KiB";
      ++toldBeyond;
    }
    // The band where the helper runs out was swept.
    EXPECT_GE(toldBeyond, 3) << decoder << " fits from " << fits << " KiB";
  }
#endif
}

// A helper whose parent dies goes with it; one started by another than the parent its
// argument names does not decode; and the parent may be the first process of its PID
// namespace (a container's), whose id is 1.
TEST(DecodeIsolated, TheHelperKnowsItsParentByItsId) {
  ScratchDir dir;
  const std::string pidFile = (dir / "helper-pid").string();
  WriteBytes(dir / "page", std::vector<uint8_t>(pidFile.begin(), pidFile.end()));
  ASSERT_EQ(RunStatus({kTestHelper, "drive-and-die", "tell-hang", (dir / "page").string()}), 0);
  int helper = 0;
  std::ifstream(pidFile) >> helper;
  ASSERT_GT(helper, 1);
  EXPECT_TRUE(EndsSoon(helper)) << "helper " << helper << " outlived its parent";

  const SHelperRun stranger = RunHelper(kTestHelper, "picture", {0}, "1");
  EXPECT_TRUE(WIFEXITED(stranger.status) && WEXITSTATUS(stranger.status) == 1) << stranger.status;
  const SHelperRun own = RunHelper(kTestHelper, "picture", {0});
  EXPECT_TRUE(WIFEXITED(own.status) && WEXITSTATUS(own.status) == 0) << own.status;

  if (geteuid() != 0 || !HaveTool("unshare")) GTEST_SKIP() << "a PID namespace needs root and unshare";
  EXPECT_EQ(DriveStatus(dir, "picture", "", {"unshare", "--pid", "--fork"}), 7);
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

// A stop ends a helper still at work at once, not at the time limit: it has ended when
// the stop returns, however busy the machine. A decode asked for after the stop starts
// no helper.
TEST(DecodeIsolated, AStopEndsTheHelperAtOnce) {
  std::atomic<bool> stop{false};
  int result = -1;
  std::thread decode([&] {
    CPicloIsolateStop watch(stop);
    CPicloImage image;
    result = Decode("hang", &image, {0}, kPicloIsolatedDecodeSeconds);
    if (!image.IsEmpty()) result = -2;
  });
  const pid_t helper = BoxedChild();
  PicloStopIsolated(stop);
  const bool ended = helper > 0 && ChildEnded(helper);
  decode.join();
  ASSERT_GT(helper, 0);
  EXPECT_TRUE(ended) << "the helper still ran when the stop returned";
  EXPECT_EQ(result, 0);
  ExpectNoChildLeft();
  {
    CPicloIsolateStop watch(stop);
    CPicloImage image;
    EXPECT_EQ(Decode("picture", &image), 0);
    // Other threads, and this one once the watch has ended, do not see the stop.
    int other = 0;
    std::thread([&other] {
      CPicloImage picture;
      other = Decode("picture", &picture);
    }).join();
    EXPECT_EQ(other, 7);
  }
  CPicloImage image;
  EXPECT_EQ(Decode("picture", &image), 7);
}

// A helper program in dir that fails every page; empty when it cannot be made.
std::string FailingHelper(const ScratchDir& dir) {
  const std::string helper = (dir / "helper").string();
  std::ofstream(helper) << "#!/bin/sh\nexit 1\n";
  return chmod(helper.c_str(), 0755) == 0 ? helper : "";
}

// A page that runs onCopy when it is copied for the helper: the read that takes it to
// its end (its format and size are read before, from its start).
struct CCopyWatchedIO : CPicloMemoryIO {
  CCopyWatchedIO(const std::vector<uint8_t>& page, std::function<void()> onCopy)
      : CPicloMemoryIO(page.data(), page.size()), onCopy_(std::move(onCopy)) {}
  bool Read(void* buffer, uint32_t count) override {
    if (static_cast<int64_t>(Tell()) + count == GetSize()) onCopy_();
    return CPicloMemoryIO::Read(buffer, count);
  }
  std::function<void()> onCopy_;
};

// A stop that comes while the page is being copied for the helper starts no helper:
// the helper's file, watched, is never opened to be run.
TEST(DecodeIsolated, AStopDuringTheCopyStartsNoHelper) {
  ScratchDir dir;
  const std::string helper = FailingHelper(dir);
  ASSERT_FALSE(helper.empty());
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, helper.c_str(), IN_OPEN), 0);

  std::atomic<bool> stop{false};
  CPicloIsolateStop stopWatch(stop);
  CCopyWatchedIO io(std::vector<uint8_t>(4096, 1), [&stop] { stop = true; });
  CPicloImage image;
  EXPECT_EQ(PicloDecodeIsolatedBy(helper.c_str(), "picture", 20, &image, &io), 0);
  EXPECT_TRUE(stop.load()) << "the page was not copied";
  char events[4096];
  EXPECT_EQ(read(watch, events, sizeof events), -1) << "the helper was started";
  close(watch);
  ExpectNoChildLeft();
}

// Once a decode has ended its helper is forgotten: the helper's id may be given to
// another process, which a later stop of the same job must not kill. In a PID namespace
// of its own the id is given again at once, to a new group leader.
TEST(DecodeIsolated, AStopAfterTheDecodeHasEndedSignalsNoProcess) {
  const std::string answer = InOwnPidNamespace([]() -> std::string {
    std::atomic<bool> stop{false};
    {
      CPicloIsolateStop watch(stop);
      CPicloImage image;
      if (Decode("picture", &image) != 7) return "the decode failed";
    }
    // The helper's id was the last one given here: the next goes to it again.
    const int helper = std::atoi(ReadText("/proc/sys/kernel/ns_last_pid").c_str());
    if (helper <= 1) return "no helper's id was given";
    std::ofstream next("/proc/sys/kernel/ns_last_pid");
    next << helper - 1;
    next.close();
    if (!next) return kChildSkip;
    int ready[2];
    if (pipe(ready) != 0) return "no pipe";
    const pid_t leader = fork();
    if (leader == 0) {
      setpgid(0, 0);
      (void)!write(ready[1], "x", 1);
      for (;;) pause();
    }
    char x;
    std::string wrong;
    if (leader != helper || read(ready[0], &x, 1) != 1) {
      wrong = "the helper's id " + std::to_string(helper) + " went to " + std::to_string(leader);
    } else {
      PicloStopIsolated(stop);
      if (ChildEnded(leader)) wrong = "the stop killed process group " + std::to_string(leader);
    }
    kill(leader, SIGKILL);
    waitpid(leader, nullptr, 0);
    return wrong;
  });
  if (answer == kChildSkip) GTEST_SKIP() << "no PID namespace of its own here";
  EXPECT_EQ(answer, "");
}

// A helper that cannot be started for want of memory (posix_spawn finds no room for the
// new process's stack) is no fault of the page's: it is beyond the user's limits. In a
// child whose address space, cut by its limit, is filled while the page is copied; the
// copy's buffer, from the heap, stays there when freed.
TEST(DecodeIsolated, AHelperThatCannotStartForWantOfMemoryIsBeyondTheUsersLimits) {
#ifdef TOMELET_ADDRESS_SANITIZER
  GTEST_SKIP() << "the sanitizer's shadow memory needs an address space without limit";
#else
  ScratchDir dir;
  const std::string helper = FailingHelper(dir);
  ASSERT_FALSE(helper.empty());
  const std::string answer = InChild([&helper]() -> std::string {
    if (mallopt(M_MMAP_MAX, 0) != 1 || mallopt(M_TRIM_THRESHOLD, -1) != 1) return "mallopt refused";
    const uint64_t held = std::stoull(ProcField(ReadText("/proc/self/status"), "VmSize:")) << 10;
    const rlimit space{held + (64 << 20), held + (64 << 20)};
    if (setrlimit(RLIMIT_AS, &space) != 0) return "no limit";
    CCopyWatchedIO io(std::vector<uint8_t>(4096, 1), [] {
      for (size_t size = size_t{1} << 30; size >= 4096; size /= 2)
        while (mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0) != MAP_FAILED) {
        }
    });
    CPicloImage image;
    PicloIsolatedFailure why = PicloIsolatedFailure::kNone;
    const int result = PicloDecodeIsolatedBy(helper.c_str(), "picture", 20, &image, &io, &why);
    if (result != 0 || why != PicloIsolatedFailure::kBeyondUserLimits)
      return "result " + std::to_string(result) + ", failure " + std::to_string(static_cast<int>(why));
    return "";
  });
  EXPECT_EQ(answer, "");
#endif
}

// Killed with the helper's process group however the helper ends: by itself, past
// the time limit, or by a stop.
TEST(DecodeIsolated, WhatTheHelperStartsEndsWithIt) {
  struct SCase {
    const char* end;
    const char* mode;
    int seconds;
    bool stop;
  } const cases[] = {{"answered", "linger", 20, false}, {"time-out", "linger-hang", 1, false},
                     {"stop", "linger-hang", 60, true}};
  for (const SCase& c : cases) {
    ScratchDir dir;
    const std::string path = (dir / "pid").string();
    std::atomic<bool> stop{false};
    // The file is there before its number is: stop once the number is.
    auto toldPid = [&path] {
      int pid = 0;
      std::ifstream(path) >> pid;
      return pid;
    };
    std::thread stopper([&] {
      if (!c.stop) return;
      for (int i = 0; i < 2000 && toldPid() <= 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      stop = true;
    });
    {
      CPicloIsolateStop watch(stop);
      CPicloImage image;
      Decode(c.mode, &image, std::vector<uint8_t>(path.begin(), path.end()), c.seconds);
    }
    stopper.join();
    const int pid = toldPid();
    ASSERT_GT(pid, 1) << c.end;
    EXPECT_TRUE(EndsSoon(pid)) << c.end << ": process " << pid << " outlived its helper";
  }
}

// In sanitizer builds a report from inside the helper reaches the standard error of
// the program that ran it, and fails the page (so that the tests of the decoders the
// helper runs fail on one).
TEST(DecodeIsolated, ASanitizerReportInTheHelperIsShownAndFailsThePage) {
#ifndef TOMELET_ADDRESS_SANITIZER
  GTEST_SKIP() << "a sanitizer build's check";
#else
  ScratchDir dir;
  const std::filesystem::path errors = dir / "stderr";
  std::fflush(stderr);
  const int saved = dup(STDERR_FILENO);
  const int file = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(file, 0);
  dup2(file, STDERR_FILENO);
  close(file);
  CPicloImage image;
  const int result = Decode("overflow", &image, {1, 2, 3});
  dup2(saved, STDERR_FILENO);
  close(saved);
  const std::string report = ReadText(errors);
  EXPECT_EQ(result, 0);
  EXPECT_NE(report.find("AddressSanitizer: heap-buffer-overflow"), std::string::npos) << report;
  std::fprintf(stderr, "%s", report.c_str());
#endif
}

TEST(DecodeIsolated, TheBlockCannotBeCutShortUnderTheParent) {
  // The helper answers, then tries to shrink the block: were that possible, the
  // parent's reads past the new end would kill it.
  CPicloImage image;
  EXPECT_EQ(Decode("shrink-block", &image), 1);
  EXPECT_EQ(image.nWidth, 3001);
}

// A picture larger than the block its header asks for (a DNG whose pixels are not
// square) is not written past the block, however little larger: by the least a
// picture's size can differ (4 bytes: rows are padded to 4) or by a page. The helper
// tells its size and the page is decoded once more, in a block that holds it.
TEST(DecodeIsolated, APictureJustLargerThanItsBlockIsDecodedOnceMore) {
  constexpr uint32_t kSide = 32;
  const std::vector<uint8_t> page = SmallJpegXR(kSide, kSide);
  // What the page's header asks for.
  const size_t room = size_t{CPicloImage::PitchFor(kSide, 24)} * kSide;
  for (const size_t more : {4, 4096}) {
    CPicloImage image;
    EXPECT_EQ(Decode(("outgrow-" + std::to_string(more)).c_str(), &image, page), 1) << more;
    if (size_t{image.nPitch} * static_cast<uint32_t>(image.nHeight) != room + more) {
      ADD_FAILURE() << more << " bytes larger: " << image.nWidth << " x " << image.nHeight << " came back";
      continue;
    }
    size_t wrong = 0;
    for (size_t i = 0; i < room + more; ++i) wrong += image.pBits[i] != static_cast<uint8_t>(i * 7 + i / 4099);
    EXPECT_EQ(wrong, 0u) << more;
  }
  ExpectNoChildLeft();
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
