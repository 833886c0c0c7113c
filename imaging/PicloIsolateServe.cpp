// The decode helper's side of imaging/PicloIsolate.h.

#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <utility>
#include <vector>
#include <csignal>
#include <cstring>

#include "imaging/PicloIO.h"
#include "imaging/PicloImage.h"
#include "imaging/PicloIsolateBlock.h"

namespace {

// The picture into the block piece by piece; each piece of the picture's own memory
// is given back once copied, so that the two are never whole together.
void Answer(CPicloImage& image, int result, uint8_t* block) {
  const size_t bytes = size_t{image.nPitch} * static_cast<uint32_t>(image.nHeight);
  if (bytes > kPicloBlockBytes - kPicloBlockPixelOffset) return;
  const long pageSize = sysconf(_SC_PAGESIZE);
  const uintptr_t page = pageSize > 0 ? static_cast<uintptr_t>(pageSize) : 4096;
  for (size_t done = 0; done < bytes; done += kPicloBlockChunkBytes) {
    const size_t n = std::min(kPicloBlockChunkBytes, bytes - done);
    std::memcpy(block + kPicloBlockPixelOffset + done, image.pBits + done, n);
    // Only whole pages inside what was copied.
    const uintptr_t from = (reinterpret_cast<uintptr_t>(image.pBits + done) + page - 1) & ~(page - 1);
    const uintptr_t to = reinterpret_cast<uintptr_t>(image.pBits + done + n) & ~(page - 1);
    if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
  }
  auto* header = reinterpret_cast<SPicloBlockHeader*>(block);
  header->width = image.nWidth;
  header->height = image.nHeight;
  header->bitCount = image.nBitCount;
  header->colors = static_cast<uint32_t>(image.GetColorTable(header->table));
  header->result = result;
}

}  // namespace

bool CPicloHelperPageIO::Read(void* buffer, uint32_t count) {
  const size_t left = bytes_.size() - static_cast<size_t>(pos_);
  const size_t n = std::min<size_t>(count, left);
  if (n > 0) std::memcpy(buffer, bytes_.data() + pos_, n);
  pos_ += static_cast<int32_t>(n);
  return n == count;
}

int32_t CPicloHelperPageIO::Seek(int32_t offset, int origin) {
  const int64_t size = static_cast<int64_t>(bytes_.size());
  const int64_t base = origin == 1 ? pos_ : origin == 2 ? size : 0;
  const int64_t target = base + offset;
  if (target < 0 || target > size) return -1;
  pos_ = static_cast<int32_t>(target);
  return pos_;
}

int PicloServeDecode(int (*decode)(CPicloImage* image, IPicloIO* io)) {
  // Gone with the parent: nobody would read the answer.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() == 1) return 1;

  // The page into the helper's own memory; the memory file goes with the last
  // descriptor (the parent closes its own once the helper runs).
  struct stat st;
  if (fstat(kPicloHelperPageFd, &st) != 0 || st.st_size <= 0 || st.st_size > INT32_MAX) return 1;
  std::vector<uint8_t> bytes;
  try {
    bytes.resize(static_cast<size_t>(st.st_size));
  } catch (const std::bad_alloc&) {
    return 1;
  }
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t n = pread(kPicloHelperPageFd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return 1;
    done += static_cast<size_t>(n);
  }
  close(kPicloHelperPageFd);
  void* block = mmap(nullptr, kPicloBlockBytes, PROT_READ | PROT_WRITE, MAP_SHARED, kPicloHelperBlockFd, 0);
  if (block == MAP_FAILED) return 1;

  CPicloImage image;
  CPicloHelperPageIO io(std::move(bytes));
  int result = 0;
  try {
    result = decode(&image, &io);
  } catch (...) {
    return 1;
  }
  if (result != 0 && !image.IsEmpty()) Answer(image, result, static_cast<uint8_t*>(block));
  return 0;
}
