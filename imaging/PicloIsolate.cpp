#include "imaging/PicloIsolate.h"

#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "imaging/PicloImage.h"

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
  int result = decode(image, io);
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
  timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  long pauseNs = 100000;  // 0.1 ms, doubling up to 20 ms
  for (;;) {
    int status = 0;
    pid_t done = waitpid(child, &status, WNOHANG);
    if (done == child) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (done < 0 && errno != EINTR) return false;
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (now.tv_sec - start.tv_sec >= kPicloIsolatedDecodeSeconds) {
      kill(child, SIGKILL);
      while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
      }
      return false;
    }
    timespec pause{0, pauseNs};
    nanosleep(&pause, nullptr);
    if (pauseNs < 20000000) pauseNs *= 2;
  }
}

}  // namespace

int PicloDecodeIsolated(CPicloImage* image, IPicloIO* io, PicloDecodeFn decode) {
  image->Destroy();
  // Reserved address space only: pages exist once the child writes them.
  void* shared = mmap(nullptr, kSharedBytes, PROT_READ | PROT_WRITE,
                      MAP_SHARED | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (shared == MAP_FAILED) return 0;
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
  munmap(shared, kSharedBytes);
  return result;
}
