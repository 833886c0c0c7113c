// A decode helper for the tests of imaging/PicloIsolate.h: the shipped helper's
// decoders, and helpers that crash, hang, fail, throw, leave a process behind, or hand
// back answers that do not hold together. Built for the tests only.

#include <fcntl.h>
#include <linux/futex.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <map>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "imaging/PicloIO.h"
#include "imaging/PicloInternal.h"

#include "imaging/PicloImage.h"
#include "imaging/PicloIsolateBlock.h"
#include "imaging/PicloLoad.h"
#include "imaging/PicloProbe.h"
#include "imaging/helper/PicloHelper.h"

namespace {

// A picture over several transfer chunks, every byte telling where it is.
constexpr uint32_t kBigWidth = 3001, kBigHeight = 1501;
uint8_t BigByte(size_t offset) { return static_cast<uint8_t>(offset * 7 + offset / 4099); }

int Picture(CPicloImage* image, std::span<const uint8_t>) {
  PicloRgbQuad table[3] = {{1, 2, 3, 0}, {4, 5, 6, 0}, {7, 8, 9, 0}};
  if (!image->Create(5, 3, 8, 3, table)) return 0;
  image->pBits[image->nPitch * 2 + 4] = 2;
  return 7;
}

int Big(CPicloImage* image, std::span<const uint8_t>) {
  if (!image->Create(kBigWidth, kBigHeight, 24, 0, nullptr)) return 0;
  const size_t bytes = size_t{image->nPitch} * kBigHeight;
  for (size_t i = 0; i < bytes; ++i) image->pBits[i] = BigByte(i);
  return 1;
}

int Fail(CPicloImage* image, std::span<const uint8_t>) {
  image->Create(4, 4, 24, 0, nullptr);  // a partial picture stays in the helper
  return 0;
}

int Crash(CPicloImage* image, std::span<const uint8_t>) {
  image->Create(4, 4, 24, 0, nullptr);
  *static_cast<volatile int*>(nullptr) = 1;
  return 1;
}

int Hang(CPicloImage*, std::span<const uint8_t>) {
  // Busy, as a decoder stuck in a loop is: a call that waits would be a forbidden one.
  volatile bool stuck = true;
  while (stuck) {
  }
  return 0;
}

int Throw(CPicloImage* image, std::span<const uint8_t>) {
  image->Create(4, 4, 24, 0, nullptr);
  throw std::bad_alloc();
}

// Writes the helper's id into the file the page names, before the helper boxes itself
// in.
bool TellPid() {
  char path[512] = {};
  const ssize_t size = pread(kPicloHelperPageFd, path, sizeof path - 1, 0);
  if (size <= 0) return false;
  FILE* f = std::fopen(path, "w");
  if (f == nullptr) return false;
  std::fprintf(f, "%d\n", static_cast<int>(getpid()));
  return std::fclose(f) == 0;
}

// Takes this process's address space up to all but room bytes of its limit.
bool LeaveRoom(uint64_t room) {
  rlimit space{};
  std::ifstream status("/proc/self/status");
  uint64_t sizeKiB = 0;
  for (std::string word; status >> word && sizeKiB == 0;)
    if (word == "VmSize:") status >> sizeKiB;
  if (getrlimit(RLIMIT_AS, &space) != 0 || space.rlim_cur == RLIM_INFINITY || sizeKiB == 0) return false;
  const uint64_t used = sizeKiB << 10;
  if (used + room >= space.rlim_cur) return true;
  return mmap(nullptr, space.rlim_cur - used - room, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0) !=
         MAP_FAILED;
}

// A parent of helpers for the tests that need one of their own (a process that dies
// under its helper, one with resource limits, one that is the first of its PID
// namespace): decodes the file's bytes in the helper run with mode, and exits with
// the result, or 100 + the failure's kind. With "die", it ends as soon as the helper
// has told its id, leaving the helper behind. With room, the decode has only that much
// of this process's address-space limit left (the helper, a program of its own, has
// all of it).
int Drive(const char* self, const char* mode, const char* file, bool die, uint64_t room = 0) {
  FILE* f = std::fopen(file, "rb");
  if (f == nullptr) return 99;
  std::vector<uint8_t> bytes;
  for (int c; (c = std::fgetc(f)) != EOF;) bytes.push_back(static_cast<uint8_t>(c));
  std::fclose(f);
  if (die) {
    std::thread([path = std::string(bytes.begin(), bytes.end())] {
      for (;;) {
        std::ifstream in(path);
        int pid = 0;
        if (in >> pid && pid > 0) _exit(0);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    }).detach();
  }
  if (room > 0 && !LeaveRoom(room)) return 98;
  CPicloImage image;
  CPicloMemoryIO io(bytes.data(), bytes.size());
  PicloIsolatedFailure why = PicloIsolatedFailure::kNone;
  // Generous: only a failure waits it out.
  const int result = PicloDecodeIsolatedBy(self, mode, 300, &image, &io, &why);
  return result != 0 ? result : 100 + static_cast<int>(why);
}

// Starts a process that outlives the helper and tells its id through the file the
// page names; before the helper boxes itself in, which would forbid both.
bool Linger() {
  char path[512] = {};
  const ssize_t size = pread(kPicloHelperPageFd, path, sizeof path - 1, 0);
  if (size <= 0) return false;
  int ready[2];
  if (pipe(ready) != 0) return false;
  const pid_t child = fork();
  if (child == 0) {
    FILE* f = std::fopen(path, "w");
    if (f != nullptr) {
      std::fprintf(f, "%d\n", static_cast<int>(getpid()));
      std::fclose(f);
    }
    (void)!write(ready[1], "x", 1);
    for (;;) pause();
  }
  char x;
  return read(ready[0], &x, 1) == 1;
}

// Calls the helper's filter does not let through, as a decoder taken over by a hostile
// file might make them, each made alone with harmless arguments; not killed, the helper
// answers with a picture. Kept in step with the table in IsolateTest.cpp.
long ForbiddenCall(const std::string& name) {
  static char buffer[64];
  const long page = sysconf(_SC_PAGESIZE);
  if (name == "openat") return syscall(SYS_openat, AT_FDCWD, "/etc/hostname", O_RDONLY);
  if (name == "close") return syscall(SYS_close, 0);
  if (name == "read") return syscall(SYS_read, 0, buffer, 0);
  if (name == "write") return syscall(SYS_write, 1, buffer, 0);
  if (name == "ioctl") return syscall(SYS_ioctl, 2, TCGETS, buffer);
  if (name == "getpid") return syscall(SYS_getpid);
  if (name == "kill") return syscall(SYS_kill, 0, 0);
  if (name == "socket") return syscall(SYS_socket, AF_UNIX, SOCK_STREAM, 0);
  if (name == "fork") return syscall(SYS_clone, SIGCHLD, 0, 0, 0, 0);
  if (name == "execve") return syscall(SYS_execve, "/bin/true", nullptr, nullptr);
  if (name == "prctl") return syscall(SYS_prctl, PR_GET_DUMPABLE, 0, 0, 0, 0);
  if (name == "setrlimit") return syscall(SYS_setrlimit, RLIMIT_CPU, nullptr);
  if (name == "pipe2") return syscall(SYS_pipe2, nullptr, 0);
  if (name == "sigaltstack") return syscall(SYS_sigaltstack, nullptr, nullptr);
  if (name == "mmap-exec")
    return syscall(SYS_mmap, nullptr, page, PROT_READ | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  void* mapped = mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (name == "mprotect-exec") return syscall(SYS_mprotect, mapped, page, PROT_READ | PROT_EXEC);
  if (name == "mremap-fixed")
    return syscall(SYS_mremap, mapped, page, page, MREMAP_MAYMOVE | MREMAP_FIXED, static_cast<char*>(mapped) + 64 * page);
  if (name == "mremap-dontunmap")
    return syscall(SYS_mremap, mapped, page, page, MREMAP_MAYMOVE | MREMAP_DONTUNMAP, nullptr);
  if (name == "madvise-willneed") return syscall(SYS_madvise, mapped, page, MADV_WILLNEED);
  if (name == "madvise-dontfork") return syscall(SYS_madvise, mapped, page, MADV_DONTFORK);
  if (name == "madvise-free") return syscall(SYS_madvise, mapped, page, MADV_FREE);
  // A wait that would not block: the value differs.
  static uint32_t word = 1;
  if (name == "futex-wait") return syscall(SYS_futex, &word, FUTEX_WAIT_PRIVATE, 0, nullptr, nullptr, 0);
  if (name == "futex-wake-shared") return syscall(SYS_futex, &word, FUTEX_WAKE, 1, nullptr, nullptr, 0);
  return -2;
}

std::string gForbidden;

int Forbidden(CPicloImage* image, std::span<const uint8_t> page) {
  if (ForbiddenCall(gForbidden) == -2) return 0;
  return Picture(image, page);
}

// The calls the helper may make, made as its allocator and its answer make them: the
// same helper, not killed, answers with its picture.
int AllowedCalls(CPicloImage* image, std::span<const uint8_t> page) {
  const long size = 64 * sysconf(_SC_PAGESIZE);
  void* mapped = mmap(nullptr, static_cast<size_t>(size), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return 0;
  madvise(mapped, static_cast<size_t>(size), MADV_HUGEPAGE);
  madvise(mapped, static_cast<size_t>(size), MADV_DONTNEED);
  mapped = mremap(mapped, static_cast<size_t>(size), static_cast<size_t>(2 * size), MREMAP_MAYMOVE);
  if (mapped == MAP_FAILED) return 0;
  munmap(mapped, static_cast<size_t>(2 * size));
  static uint32_t word = 0;
  syscall(SYS_futex, &word, FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
  // A library's warning on standard error.
  std::fputs("a warning\n", stderr);
  return Picture(image, page);
}

// Takes address space until there is none left, as a page too large for the limits
// would.
int Hog(CPicloImage*, std::span<const uint8_t>) {
  constexpr size_t kPiece = size_t{64} << 20;
  void* volatile taken = nullptr;
  do {
    taken = std::malloc(kPiece);
  } while (taken != nullptr);
  return 0;
}

// The same, and then each way a library gives up on a failed allocation.
int HogThenThrow(CPicloImage* image, std::span<const uint8_t> page) {
  Hog(image, page);
  throw std::bad_alloc();
}
int HogThenTerminate(CPicloImage* image, std::span<const uint8_t> page) {
  Hog(image, page);
  std::terminate();
}
int HogThenAbort(CPicloImage* image, std::span<const uint8_t> page) {
  Hog(image, page);
  std::abort();
}
int HogThenExit(CPicloImage* image, std::span<const uint8_t> page) {
  Hog(image, page);
  std::exit(1);
}

// A picture gOutgrowBy bytes larger than the block the parent sizes from the page's
// header (a JPEG XR's width and height in either order, 24 bits a pixel), as a DNG whose
// pixels are not square comes out stretched: one row of 32-bit pixels, every byte telling
// where it is. The same picture on every run over the page.
size_t gOutgrowBy = 0;

int Outgrow(CPicloImage* image, std::span<const uint8_t> page) {
  CPicloMemoryIO io(page.data(), page.size());
  SPicloProbe probe;
  if (!PicloProbeAs(&io, kPicloFormatJpegXR, &probe)) return 0;
  const uint64_t room = std::max(uint64_t{CPicloImage::PitchFor(probe.width, 24)} * probe.height,
                                 uint64_t{CPicloImage::PitchFor(probe.height, 24)} * probe.width);
  const uint64_t bytes = room + gOutgrowBy;
  if (bytes % 4 != 0 || !image->Create(static_cast<uint32_t>(bytes / 4), 1, 32, 0, nullptr)) return 0;
  for (size_t i = 0; i < bytes; ++i) image->pBits[i] = BigByte(i);
  return 1;
}

// A read past a heap block, which only the sanitizer sees.
int Overflow(CPicloImage* image, std::span<const uint8_t> page) {
  volatile char* bytes = new char[page.size()];
  const char past = bytes[page.size()];
  (void)past;
  delete[] bytes;
  return Picture(image, page);
}

SPicloBlockHeader* Block() {
  void* block = mmap(nullptr, kPicloBlockPixelOffset, PROT_READ | PROT_WRITE, MAP_SHARED, kPicloHelperBlockFd, 0);
  return block == MAP_FAILED ? nullptr : static_cast<SPicloBlockHeader*>(block);
}

// An answer written straight into the block, as a helper taken over by a hostile
// file might write it.
int Lie(int32_t result, int32_t width, int32_t height, uint32_t bitCount, uint32_t colors) {
  SPicloBlockHeader* h = Block();
  if (h == nullptr) return 1;
  h->width = width;
  h->height = height;
  h->bitCount = bitCount;
  h->colors = colors;
  h->result = result;
  return 0;
}

// An answer of a one-row 32-bit picture by bytes larger than the block's pixel room.
int LieOverBlockBy(uint64_t by) {
  struct stat st;
  if (fstat(kPicloHelperBlockFd, &st) != 0 || st.st_size <= static_cast<off_t>(kPicloBlockPixelOffset)) return 1;
  const uint64_t bytes = static_cast<uint64_t>(st.st_size) - kPicloBlockPixelOffset + by;
  return bytes % 4 != 0 ? 1 : Lie(1, static_cast<int32_t>(bytes / 4), 1, 32, 0);
}

}  // namespace

int main(int argc, char** argv) {
  // tomelet-decode-test drive|drive-and-die <mode> <file>, or drive-with-room <bytes> <mode> <file>
  if (argc == 4 && (std::strcmp(argv[1], "drive") == 0 || std::strcmp(argv[1], "drive-and-die") == 0))
    return Drive(argv[0], argv[2], argv[3], std::strcmp(argv[1], "drive-and-die") == 0);
  if (argc == 5 && std::strcmp(argv[1], "drive-with-room") == 0)
    return Drive(argv[0], argv[3], argv[4], false, std::strtoull(argv[2], nullptr, 10));
  if (argc != 3) return 2;
  const std::string name = argv[1];
  const std::map<std::string, PicloPageDecodeFn> decoders = {
      {"jpegxr", PicloDecodeJpegXRInProcess}, {"dng", PicloDecodeDngInProcess}, {"picture", Picture},
      {"big", Big}, {"fail", Fail}, {"crash", Crash}, {"hang", Hang}, {"throw", Throw}, {"allowed", AllowedCalls},
      {"hog", Hog}, {"hog-then-throw", HogThenThrow}, {"hog-then-terminate", HogThenTerminate},
      {"hog-then-abort", HogThenAbort}, {"hog-then-exit", HogThenExit}, {"overflow", Overflow}};
  // Each decoder with the shipped helper's limits; the others with the larger.
  const uint64_t kWorking =
      (name == "jpegxr" ? kPicloJpegXRWorkingCaps : kPicloDngWorkingCaps) * kPicloMaxImageBytes;
  if (name == "linger") _exit(Linger() ? PicloServeDecode(Picture, kWorking, argv[2]) : 1);
  if (name == "linger-hang") _exit(Linger() ? PicloServeDecode(Hang, kWorking, argv[2]) : 1);
  if (name == "tell-hang") _exit(TellPid() ? PicloServeDecode(Hang, kWorking, argv[2]) : 1);
  if (name.rfind("call-", 0) == 0) {
    gForbidden = name.substr(5);
    _exit(PicloServeDecode(Forbidden, kWorking, argv[2]));
  }
  // outgrow-<bytes>: a picture that many bytes larger than its header says (a
  // multiple of 4, the least a picture's size can differ by: rows are padded to it).
  if (name.rfind("outgrow-", 0) == 0) {
    gOutgrowBy = std::strtoull(name.c_str() + 8, nullptr, 10);
    _exit(PicloServeDecode(Outgrow, kWorking, argv[2]));
  }
  if (auto found = decoders.find(name); found != decoders.end())
    _exit(PicloServeDecode(found->second, kWorking, argv[2]));

  if (name == "lie-huge") _exit(Lie(1, 100000, 100000, 24, 0));
  if (name == "lie-over-block") _exit(Lie(1, 14000, 14000, 24, 0));  // each side fine, 561 MiB of pixels
  if (name == "lie-negative") _exit(Lie(1, -5, 3, 24, 0));
  if (name == "lie-zero-height") _exit(Lie(1, 5, 0, 24, 0));
  if (name == "lie-depth") _exit(Lie(1, 5, 3, 13, 0));
  if (name == "lie-colors-8") _exit(Lie(1, 5, 3, 8, 300));
  if (name == "lie-colors-4") _exit(Lie(1, 5, 3, 4, 17));
  if (name == "lie-colors-24") _exit(Lie(1, 5, 3, 24, 4));
  // lie-past-block-<bytes>: a picture that many bytes past the block the parent made.
  if (name.rfind("lie-past-block-", 0) == 0) _exit(LieOverBlockBy(std::strtoull(name.c_str() + 15, nullptr, 10)));
  if (name == "lie-failed") _exit(Lie(0, 5, 3, 24, 0));  // a picture with a failed result
  if (name == "garbage") {
    SPicloBlockHeader* h = Block();
    if (h == nullptr) _exit(1);
    auto* bytes = reinterpret_cast<uint8_t*>(h);
    uint32_t state = 12345;
    for (size_t i = 0; i < kPicloBlockPixelOffset; ++i) bytes[i] = static_cast<uint8_t>((state = state * 1103515245 + 12345) >> 16);
    _exit(0);
  }
  if (name == "answer-then-bad-exit") {
    // A whole, valid answer, and then an abnormal end: still a failed decode.
    Lie(1, 5, 3, 24, 0);
    _exit(3);
  }
  if (name == "shrink-block") {
    // A valid answer whose block the helper then tries to cut short under the parent.
    Lie(1, kBigWidth, kBigHeight, 24, 0);
    (void)!ftruncate(kPicloHelperBlockFd, static_cast<off_t>(kPicloBlockPixelOffset));
    _exit(0);
  }
  return 2;
}
