// The 3x3 sharpen filter: the argument checks of every class, the generic class with its
// ring of three row-sum rows, and the dispatch tables.

#include <cstddef>
#include <cstdint>

#include "resample/support/Support.h"
#include "resample/ops/Sharpen.h"

namespace tomelet {
namespace {

// Checks run in a fixed order and the first failure wins, so a null pointer together with a zero
// width reports NullPointer rather than BadSize.
ResampleStatus CheckArguments(const uint8_t* src, int32_t srcStep, const uint8_t* dst,
                              int32_t dstStep, int32_t width, int32_t height) {
  if (src == nullptr || dst == nullptr) return ResampleStatus::NullPointer;
  if (width <= 0 || height <= 0) return ResampleStatus::BadSize;
  if (srcStep <= 0 || dstStep <= 0) return ResampleStatus::BadStep;
  return ResampleStatus::Ok;
}

// Each source row is summed once into the ring; a combine then adds three precomputed
// sums per sample. rowEntries is the length of one row of sums; leftOffset the bytes from
// a row's first region sample back to its left neighbour pixel.
template <class SumRow, class CombineRow>
ResampleStatus SharpenRing(const uint8_t* src, int32_t srcStep, uint8_t* dst, int32_t dstStep,
                           int32_t height, int64_t rowEntries, int32_t leftOffset,
                           SumRow sumRow, CombineRow combineRow) {
  // The three rows are one block; a block whose size does not fit 32 bits is refused.
  const int64_t entries = 3 * rowEntries;
  // rowEntries is at most INT32_MAX from either caller, so 3 × rowEntries cannot overflow 64 bits;
  // this compare alone decides whether the narrowing cast on the next line keeps the value.
  if (entries > INT32_MAX) return ResampleStatus::NoMemory;
  auto* block = static_cast<int32_t*>(AlignedAlloc32(static_cast<int32_t>(entries)));
  if (block == nullptr) return ResampleStatus::NoMemory;
  // The three rows are consecutive slices of the block. For a 2-pixel C3 row, rowEntries is 6:
  // above is block[0..5], centre is block[6..11] and below is block[12..17].
  int32_t* above = block;
  int32_t* centre = block + rowEntries;
  int32_t* below = block + 2 * rowEntries;
  const auto row = [&](int32_t y) { return src + static_cast<ptrdiff_t>(y) * srcStep; };
  // Rows -1 and 0 are summed before the loop, so each iteration sums only its new lower row. The
  // row above the region and the pixel left of it must therefore be readable.
  sumRow(row(-1) - leftOffset, above);
  sumRow(row(0) - leftOffset, centre);
  // For height 1 this sums rows -1, 0 and 1 exactly once each. Every source row is summed once in
  // all.
  for (int32_t y = 0; y < height; ++y) {
    sumRow(row(y + 1) - leftOffset, below);
    combineRow(row(y), above, centre, below, dst + static_cast<ptrdiff_t>(y) * dstStep);
    // Rotating pointers instead of copying: the old top row's sums are no longer needed, and the
    // next iteration's sumRow overwrites them as the new bottom row. After iteration y, above
    // holds row y and centre holds row y + 1.
    int32_t* const oldAbove = above;
    above = centre;
    centre = below;
    below = oldAbove;
  }
  // Nothing inside the loop can fail, so the block is freed on the only path that reaches here
  // after allocation.
  AlignedFree(block);
  return ResampleStatus::Ok;
}

}  // namespace

// With byteCount 8 (two pixels), p = 1 reads bytes 4..6, 8..10 and 12..14 past the left neighbour.
// That is region pixels 0 and 1 and the pixel right of the region.
void SharpenRowSum_8u_C3in4(const uint8_t* leftNeighbour, int32_t* rowSums, int32_t byteCount) {
  const int32_t width = byteCount / 4;
  const uint8_t* l = leftNeighbour;
  for (int32_t p = 0; p < width; ++p, l += 4, rowSums += 3)
    for (int k = 0; k < 3; ++k) rowSums[k] = l[k] + l[4 + k] + l[8 + k];
}

void SharpenRowCombine_8u_C3in4(const uint8_t* centreRow, const int32_t* sumsAbove,
                                const int32_t* sumsCentre, const int32_t* sumsBelow,
                                uint8_t* dstRow, int32_t byteCount) {
  // s advances only on filtered bytes, so it gains 3 per pixel while j gains 4. For example, j = 5
  // uses s = 4, which is pixel 1, channel 1.
  int32_t s = 0;
  for (int32_t j = 0; j < byteCount; ++j) {
    if ((j & 3) == 3) continue;
    // The 3×3 sum includes the centre, so a flat area stays flat: with c = 100, 1700 − 900 = 800,
    // and 800 / 8 gives 100.
    dstRow[j] = SharpenRound8u(17 * centreRow[j] - (sumsAbove[s] + sumsCentre[s] + sumsBelow[s]));
    ++s;
  }
}

void SharpenRowSum_8u_Cn(const uint8_t* leftNeighbour, int32_t* rowSums, int32_t sampleCount,
                         int32_t channels) {
  const uint8_t* l = leftNeighbour;
  // Each index stays on its own channel. With channels 3, i = 4 reads l[4], l[7] and l[10], which
  // are channel 1 of three consecutive pixels.
  for (int32_t i = 0; i < sampleCount; ++i) rowSums[i] = l[i] + l[i + channels] + l[i + 2 * channels];
}

void SharpenRowCombine_8u_Cn(const uint8_t* centreRow, const int32_t* sumsAbove,
                             const int32_t* sumsCentre, const int32_t* sumsBelow,
                             uint8_t* dstRow, int32_t sampleCount) {
  // The sums hold one entry per sample, so the same index i addresses the centre row, all three
  // sum rows and the destination.
  for (int32_t i = 0; i < sampleCount; ++i)
    dstRow[i] = SharpenRound8u(17 * centreRow[i] - (sumsAbove[i] + sumsCentre[i] + sumsBelow[i]));
}

ResampleStatus SharpenRows_8u_Cn(const uint8_t* src, int32_t srcStep, uint8_t* dst,
                                 int32_t dstStep, int32_t width, int32_t height,
                                 int32_t channels) {
  // The product is formed in 64 bits first. A width of 800,000,000 with 3 channels exceeds
  // INT32_MAX and is refused rather than wrapped.
  const int64_t samples = static_cast<int64_t>(width) * channels;
  if (samples > INT32_MAX) return ResampleStatus::NoMemory;
  const auto count = static_cast<int32_t>(samples);
  // leftOffset is channels bytes because samples are 8-bit, which steps back exactly one pixel.
  return SharpenRing(
      src, srcStep, dst, dstStep, height, samples, channels,
      [&](const uint8_t* left, int32_t* sums) { SharpenRowSum_8u_Cn(left, sums, count, channels); },
      [&](const uint8_t* centre, const int32_t* a, const int32_t* b, const int32_t* c, uint8_t* out) {
        SharpenRowCombine_8u_Cn(centre, a, b, c, out, count);
      });
}

ResampleStatus Sharpen_8u_C4(const uint8_t* src, int32_t srcStep, uint8_t* dst, int32_t dstStep,
                             int32_t width, int32_t height) {
  const ResampleStatus checked = CheckArguments(src, srcStep, dst, dstStep, width, height);
  if (checked != ResampleStatus::Ok) return checked;
  // Three filtered channels per 4-byte pixel give 3 × width sums per row.
  const int64_t rowEntries = 3 * static_cast<int64_t>(width);
  if (3 * rowEntries > INT32_MAX) return ResampleStatus::NoMemory;
  const int32_t bytes = 4 * width;  // below the 9 x width sums, so it fits
  return SharpenRing(
      src, srcStep, dst, dstStep, height, rowEntries, 4,
      [&](const uint8_t* left, int32_t* sums) { SharpenRowSum_8u_C3in4(left, sums, bytes); },
      [&](const uint8_t* centre, const int32_t* a, const int32_t* b, const int32_t* c, uint8_t* out) {
        // byteCount spans whole 4-byte pixels. Byte 3 of each pixel is skipped by the combine, not
        // trimmed from the count.
        SharpenRowCombine_8u_C3in4(centre, a, b, c, out, bytes);
      });
}

ResampleStatus Sharpen_8u_C3(const uint8_t* src, int32_t srcStep, uint8_t* dst, int32_t dstStep,
                             int32_t width, int32_t height) {
  const ResampleStatus checked = CheckArguments(src, srcStep, dst, dstStep, width, height);
  if (checked != ResampleStatus::Ok) return checked;
  // Three-sample pixels need no skipped byte, so they take the generic per-sample path with
  // channels 3.
  return SharpenRows_8u_Cn(src, srcStep, dst, dstStep, width, height, 3);
}

// Classes 1 to 5: the same checks, then their driver on 8-bit samples.
#define TOMELET_SHARPEN_ENTRY(name, driver, layout)                                            \
  ResampleStatus name(const uint8_t* src, int32_t srcStep, uint8_t* dst, int32_t dstStep,     \
                      int32_t width, int32_t height) {                                        \
    const ResampleStatus checked = CheckArguments(src, srcStep, dst, dstStep, width, height); \
    if (checked != ResampleStatus::Ok) return checked;                                        \
    return driver(src, srcStep, dst, dstStep, width, height, SharpenSampleType::Type8u,       \
                  SharpenLayout::layout);                                                     \
  }
// The C4 entries pass layout C3in4, so in every class sample 3 of each destination pixel is left
// as it was.
TOMELET_SHARPEN_ENTRY(Sharpen_8u_C4_Sse, SharpenRows_8u_Cn_Sse, C3in4)
TOMELET_SHARPEN_ENTRY(Sharpen_8u_C4_Sse2, SharpenRows_8u_Cn_Sse2, C3in4)
TOMELET_SHARPEN_ENTRY(Sharpen_8u_C4_Sse3, SharpenRows_8u_Cn_Sse3, C3in4)
TOMELET_SHARPEN_ENTRY(Sharpen_8u_C4_Ssse3, SharpenRows_8u_Cn_Ssse3, C3in4)
TOMELET_SHARPEN_ENTRY(Sharpen_8u_C4_Sse41, SharpenRows_8u_Cn_Sse41, C3in4)
TOMELET_SHARPEN_ENTRY(Sharpen_8u_C3_Sse, SharpenRows_8u_Cn_Sse, C3)
TOMELET_SHARPEN_ENTRY(Sharpen_8u_C3_Sse2, SharpenRows_8u_Cn_Sse2, C3)
TOMELET_SHARPEN_ENTRY(Sharpen_8u_C3_Sse3, SharpenRows_8u_Cn_Sse3, C3)
TOMELET_SHARPEN_ENTRY(Sharpen_8u_C3_Ssse3, SharpenRows_8u_Cn_Ssse3, C3)
TOMELET_SHARPEN_ENTRY(Sharpen_8u_C3_Sse41, SharpenRows_8u_Cn_Sse41, C3)
#undef TOMELET_SHARPEN_ENTRY

const ImageOpFunction SharpenC4Dispatch[kProcessorClassCount] = {
    &Sharpen_8u_C4,      &Sharpen_8u_C4_Sse,   &Sharpen_8u_C4_Sse2,
    &Sharpen_8u_C4_Sse3, &Sharpen_8u_C4_Ssse3, &Sharpen_8u_C4_Sse41,
};
// Indexed by processor class, like the C4 table: slot 0 holds the ring-based generic entry and
// slots 1 to 5 hold the driver entries, in the same class order.
const ImageOpFunction SharpenC3Dispatch[kProcessorClassCount] = {
    &Sharpen_8u_C3,      &Sharpen_8u_C3_Sse,   &Sharpen_8u_C3_Sse2,
    &Sharpen_8u_C3_Sse3, &Sharpen_8u_C3_Ssse3, &Sharpen_8u_C3_Sse41,
};

}  // namespace tomelet
