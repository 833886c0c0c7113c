#include "imaging/PicloIsolate.h"

#include <fcntl.h>
#include <signal.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <initializer_list>

#include "imaging/PicloImage.h"

// Present only in sanitizer builds: a fuzzer's crash handler must not take the child's
// crash for its own.
extern "C" void __sanitizer_set_death_callback(void (*callback)(void)) __attribute__((weak));

namespace {

// What the child leaves at the start of the shared block, followed by the pixels.
struct SharedHeader {
  int result;
  int32_t width;
  int32_t height;
  uint16_t bitCount;
  uint32_t colors;
  PicloRgbQuad table[kPicloMaxColors];
};

constexpr size_t kSharedBytes = sizeof(SharedHeader) + kPicloMaxImageBytes;

[[noreturn]] void RunChild(CPicloImage* image, IPicloIO* io, PicloDecodeFn decode, void* shared) {
  auto* header = static_cast<SharedHeader*>(shared);
  // A crash ends the child plainly, whatever handlers the parent had installed.
  if (__sanitizer_set_death_callback != nullptr) __sanitizer_set_death_callback(nullptr);
  for (int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP}) signal(sig, SIG_DFL);
  // The library's messages (and any crash report) reach no user.
  int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (quiet >= 0) {
    dup2(quiet, STDOUT_FILENO);
    dup2(quiet, STDERR_FILENO);
  }
  // An exception must not unwind out of here: the child would go on as a second copy
  // of the caller's program.
  int result = 0;
  try {
    result = decode(image, io);
  } catch (...) {
    _exit(1);
  }
  if (result != 0 && !image->IsEmpty()) {
    size_t bytes = static_cast<size_t>(image->nPitch) * static_cast<size_t>(image->nHeight);
    if (bytes <= kPicloMaxImageBytes) {
      header->width = image->nWidth;
      header->height = image->nHeight;
      header->bitCount = image->nBitCount;
      header->colors = static_cast<uint32_t>(image->GetColorTable(header->table));
      std::memcpy(static_cast<uint8_t*>(shared) + sizeof(SharedHeader), image->pBits, bytes);
      header->result = result;
    }
  }
  // No exit handlers: the parent's atexit work and leak checks are not the child's.
  _exit(0);
}

// Waits for the child up to the time limit; kills it past the limit. True when it
// ended normally.
bool WaitForChild(pid_t child) {
  int pidfd = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
  timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    int status = 0;
    pid_t done = waitpid(child, &status, WNOHANG);
    if (done == child) {
      if (pidfd >= 0) close(pidfd);
      return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    if (done < 0 && errno != EINTR) break;
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    long elapsedMs = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
    long leftMs = kPicloIsolatedDecodeSeconds * 1000L - elapsedMs;
    if (leftMs <= 0) break;
    if (pidfd >= 0) {
      // Readable when the child has ended.
      pollfd p{pidfd, POLLIN, 0};
      poll(&p, 1, static_cast<int>(leftMs));
    } else {
      timespec pause{0, 1000000};
      nanosleep(&pause, nullptr);
    }
  }
  kill(child, SIGKILL);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (pidfd >= 0) close(pidfd);
  return false;
}

}  // namespace

int PicloDecodeIsolated(CPicloImage* image, IPicloIO* io, PicloDecodeFn decode) {
  image->Destroy();
  // Reserved address space only: pages exist once the child writes them.
  void* shared = mmap(nullptr, kSharedBytes, PROT_READ | PROT_WRITE,
                      MAP_SHARED | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (shared == MAP_FAILED) return 0;
  // Released however this ends, a throwing Create below included.
  struct Unmap {
    void* block;
    ~Unmap() { munmap(block, kSharedBytes); }
  } unmap{shared};
  auto* header = static_cast<SharedHeader*>(shared);
  header->result = 0;

  pid_t child = fork();
  if (child == 0) RunChild(image, io, decode, shared);
  int result = 0;
  if (child > 0 && WaitForChild(child) && header->result != 0 &&
      image->Create(static_cast<uint32_t>(header->width), static_cast<uint32_t>(header->height),
                    header->bitCount, header->colors, header->colors ? header->table : nullptr)) {
    std::memcpy(image->pBits, static_cast<uint8_t*>(shared) + sizeof(SharedHeader),
                static_cast<size_t>(image->nPitch) * static_cast<size_t>(image->nHeight));
    result = header->result;
  }
  return result;
}
