#pragma once
// What the decode helper and its parent share (imaging/PicloIsolate.h): the descriptors
// the helper finds open, and the block it answers in.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "imaging/PicloIO.h"
#include "imaging/PicloImage.h"

// The page's bytes, a memory file of exactly their size, sealed.
inline constexpr int kPicloHelperPageFd = 3;
// The answer: header at offset 0, pixels from kPicloBlockPixelOffset, sealed at
// kPicloBlockBytes.
inline constexpr int kPicloHelperBlockFd = 4;

struct SPicloBlockHeader {
  int32_t result;  // the decoder's result; 0: failed, nothing else counts
  int32_t width;
  int32_t height;
  uint32_t bitCount;
  uint32_t colors;
  PicloRgbQuad table[kPicloMaxColors];
};

// Page-aligned, so that released pixel pages never touch the header.
inline constexpr size_t kPicloBlockPixelOffset = 4096;
static_assert(sizeof(SPicloBlockHeader) <= kPicloBlockPixelOffset);
inline constexpr size_t kPicloBlockBytes = kPicloBlockPixelOffset + kPicloMaxImageBytes;

// Pixels go over in pieces of this size (a multiple of the largest page size), each
// released on the giving side once it is copied.
inline constexpr size_t kPicloBlockChunkBytes = size_t{8} << 20;

// The page as the helper's decoder reads it: the helper's own copy, the memory file
// given back at once. A decoder that wants the bytes whole takes them over instead of
// copying them, and may free them when it is done with them.
class CPicloHelperPageIO : public IPicloIO {
 public:
  explicit CPicloHelperPageIO(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  bool Read(void* buffer, uint32_t count) override;
  bool Write(const void*, uint32_t) override { return false; }
  int32_t Seek(int32_t offset, int origin) override;
  int32_t Tell() override { return pos_; }
  int32_t GetSize() override { return static_cast<int32_t>(bytes_.size()); }
  // The bytes, leaving the stream empty.
  std::vector<uint8_t> TakeBytes() {
    pos_ = 0;
    return std::move(bytes_);
  }

 private:
  std::vector<uint8_t> bytes_;
  int32_t pos_ = 0;
};

// The helper's side, after its argument has picked the decoder: reads the page from
// kPicloHelperPageFd, runs decode and answers in kPicloHelperBlockFd. The exit status
// for main: 0 when an answer (success or failure) was written.
int PicloServeDecode(int (*decode)(CPicloImage* image, IPicloIO* io));
