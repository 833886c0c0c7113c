// The decode helper's side of imaging/PicloIsolate.h.

#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <csignal>
#include <cstring>

#include "imaging/PicloImage.h"
#include "imaging/PicloIsolateBlock.h"
#include "imaging/helper/PicloHelper.h"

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

int PicloServeDecode(PicloPageDecodeFn decode) {
  // Gone with the parent: nobody would read the answer.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() == 1) return 1;

  // The page is read where it lies, in the memory file, which goes with the helper;
  // the parent closes its own descriptor once the helper runs.
  struct stat st;
  if (fstat(kPicloHelperPageFd, &st) != 0 || st.st_size <= 0 || st.st_size > INT32_MAX) return 1;
  const size_t pageBytes = static_cast<size_t>(st.st_size);
  void* page = mmap(nullptr, pageBytes, PROT_READ, MAP_PRIVATE, kPicloHelperPageFd, 0);
  close(kPicloHelperPageFd);
  if (page == MAP_FAILED) return 1;
  void* block = mmap(nullptr, kPicloBlockBytes, PROT_READ | PROT_WRITE, MAP_SHARED, kPicloHelperBlockFd, 0);
  close(kPicloHelperBlockFd);
  if (block == MAP_FAILED) return 1;

  CPicloImage image;
  int result = 0;
  try {
    result = decode(&image, {static_cast<const uint8_t*>(page), pageBytes});
  } catch (...) {
    return 1;
  }
  if (result != 0 && !image.IsEmpty()) Answer(image, result, static_cast<uint8_t*>(block));
  return 0;
}
