#pragma once
// What the decode helper and its parent share (imaging/PicloIsolate.h): the descriptors
// the helper finds open, and the block it answers in.

#include <cstddef>
#include <cstdint>

#include "imaging/PicloImage.h"

// The helper's exit status when the page needed more address space than the user's
// hard limit left it (the helper then asks for less than its own limit).
inline constexpr int kPicloHelperBeyondLimitsStatus = 3;
// The helper's exit status when the picture came out larger than the block (a DNG
// whose pixels are not square is stretched): the header tells the picture's size and
// no pixel was written.
inline constexpr int kPicloHelperBlockTooSmallStatus = 4;

// The address sanitizer (test builds only) needs calls of its own in the helper.
#if defined(__SANITIZE_ADDRESS__)
#define TOMELET_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TOMELET_ADDRESS_SANITIZER 1
#endif
#endif

// The page's bytes, a memory file of exactly their size, sealed.
inline constexpr int kPicloHelperPageFd = 3;
// The answer: header at offset 0, pixels from kPicloBlockPixelOffset, sealed at the
// size of the picture the page's header tells (at most kPicloBlockBytes).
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
// The largest block: a picture at the cap.
inline constexpr size_t kPicloBlockBytes = kPicloBlockPixelOffset + kPicloMaxImageBytes;

// Pixels go over in pieces of this size (a multiple of the largest page size), each
// released on the giving side once it is copied.
inline constexpr size_t kPicloBlockChunkBytes = size_t{8} << 20;
