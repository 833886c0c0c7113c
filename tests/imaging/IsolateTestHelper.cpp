// A decode helper for the tests of imaging/PicloIsolate.h: the shipped helper's
// decoders, and helpers that crash, hang, fail, throw, leave a process behind, or hand
// back answers that do not hold together. Built for the tests only.

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <new>
#include <string>

#include "imaging/PicloImage.h"
#include "imaging/PicloIsolateBlock.h"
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

// A call the helper's filter does not let through, as a decoder taken over by a hostile
// file might make: opening a file. Not killed, it answers with a picture.
int Forbidden(CPicloImage* image, std::span<const uint8_t> page) {
  const int fd = open("/etc/hostname", O_RDONLY);
  if (fd >= 0) close(fd);
  return Picture(image, page);
}

SPicloBlockHeader* Block() {
  void* block = mmap(nullptr, kPicloBlockBytes, PROT_READ | PROT_WRITE, MAP_SHARED, kPicloHelperBlockFd, 0);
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

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const std::string name = argv[1];
  const std::map<std::string, PicloPageDecodeFn> decoders = {
      {"jpegxr", PicloDecodeJpegXRInProcess}, {"dng", PicloDecodeDngInProcess}, {"picture", Picture},
      {"big", Big}, {"fail", Fail}, {"crash", Crash}, {"hang", Hang}, {"throw", Throw}, {"forbidden", Forbidden}};
  if (name == "linger") _exit(Linger() ? PicloServeDecode(Picture, kPicloMaxImageBytes, argv[2]) : 1);
  if (auto found = decoders.find(name); found != decoders.end())
    _exit(PicloServeDecode(found->second, kPicloDngWorkingCaps * kPicloMaxImageBytes, argv[2]));

  if (name == "lie-huge") _exit(Lie(1, 100000, 100000, 24, 0));
  if (name == "lie-over-block") _exit(Lie(1, 14000, 14000, 24, 0));  // each side fine, 561 MiB of pixels
  if (name == "lie-negative") _exit(Lie(1, -5, 3, 24, 0));
  if (name == "lie-zero-height") _exit(Lie(1, 5, 0, 24, 0));
  if (name == "lie-depth") _exit(Lie(1, 5, 3, 13, 0));
  if (name == "lie-colors-8") _exit(Lie(1, 5, 3, 8, 300));
  if (name == "lie-colors-4") _exit(Lie(1, 5, 3, 4, 17));
  if (name == "lie-colors-24") _exit(Lie(1, 5, 3, 24, 4));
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
