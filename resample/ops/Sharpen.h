#pragma once
// Inside of the 3x3 sharpen filter.
//
// Class 0 keeps a ring of three horizontally summed rows. Classes 1 to 5 run a row driver
// that, for every output row, sums three source rows column by column into one aligned
// buffer (a column-sum kernel) and forms the output row from that buffer and the centre
// row (an output kernel). The drivers and their per-class kernel tables cover more than
// the two operations need: three sample types and four layouts.

#include <cstdint>

#include "resample/ops/ImageOps.h"

namespace tomelet {

// Sample size in bytes is 1 << type.
enum class SharpenSampleType : int32_t { Type8u = 0, Type16s = 1, Type32f = 2 };

// Samples per pixel is the code, except C4 (code 2), which has 4. C3in4 filters samples 0
// to 2 of 4-sample pixels and leaves sample 3 of the destination as it was.
enum class SharpenLayout : int32_t { C1 = 1, C4 = 2, C3 = 3, C3in4 = 4 };

// ---- Class 0 -----------------------------------------------------------------------------

// rowSums[3p + k] = L[4p + k] + L[4p + 4 + k] + L[4p + 8 + k] for the width = byteCount / 4
// pixels and k = 0..2, L the pixel left of the region. Byte 3 of no pixel is read.
void SharpenRowSum_8u_C3in4(const uint8_t* leftNeighbour, int32_t* rowSums, int32_t byteCount);
// Writes bytes 0 to 2 of each destination pixel; byte 3 is neither read nor written.
void SharpenRowCombine_8u_C3in4(const uint8_t* centreRow, const int32_t* sumsAbove,
                                const int32_t* sumsCentre, const int32_t* sumsBelow,
                                uint8_t* dstRow, int32_t byteCount);
// rowSums[i] = L[i] + L[i + channels] + L[i + 2 channels].
void SharpenRowSum_8u_Cn(const uint8_t* leftNeighbour, int32_t* rowSums, int32_t sampleCount,
                         int32_t channels);
void SharpenRowCombine_8u_Cn(const uint8_t* centreRow, const int32_t* sumsAbove,
                             const int32_t* sumsCentre, const int32_t* sumsBelow,
                             uint8_t* dstRow, int32_t sampleCount);
// The generic driver of interleaved pixels of channels samples; Ok or NoMemory.
ResampleStatus SharpenRows_8u_Cn(const uint8_t* src, int32_t srcStep, uint8_t* dst,
                                 int32_t dstStep, int32_t width, int32_t height,
                                 int32_t channels);

// The 8-bit result of every class for a = 17 x centre - (3x3 sum): a / 8 rounded to nearest
// with ties to even, clamped to 0..255.
inline uint8_t SharpenRound8u(int32_t a) {
  if (a <= 0) return 0;
  const int32_t q = (a + 3 + ((a >> 3) & 1)) >> 3;
  return static_cast<uint8_t>(q > 255 ? 255 : q);
}

// ---- Classes 1 to 5 -------------------------------------------------------------------------

// Sums count samples of the rows at top, top + step and top + 2 x step (step in bytes,
// sample index i): box kernels top + mid + bottom, 1-2-1 kernels top + 2 x mid + bottom.
// 8u sums are uint16; 16s sums are int32 of each sample + 32768; 32f sums are float; 8s
// sums (output slot 0 only) are int16.
using SharpenColumnSumKernel = void (*)(const void* top, void* sums, int32_t count, int32_t step);
// Writes count samples of dst from the centre row and the column sums: sample k's three
// column sums are sums[k], sums[k + ch] and sums[k + 2 ch], ch the layout's samples per
// pixel. C3in4 kernels leave sample 3 of each destination pixel as it was. The sums must
// start on a 16-byte boundary; count is at least 1 (a multiple of 4 for C4 and C3in4).
using SharpenOutputKernel = void (*)(const void* centre, const void* sums, void* dst, int32_t count);

// Output table slot: slot 0 holds the 8s column sum, which no driver index reaches.
union SharpenOutputSlot {
  SharpenColumnSumKernel columnSum;
  SharpenOutputKernel output;
};

inline constexpr int32_t kSharpenSumKernelCount = 8;     // entry type x 2
inline constexpr int32_t kSharpenOutputKernelCount = 13;  // entry type x 4 + layout

// Class 1. Its 16s and 8s kernels serve every class (integer results are exact); its 32f
// kernels follow the class's own float orders and may differ from the other classes in
// the last bit.
void SharpenColumnSum_8u_Sse(const void* top, void* sums, int32_t count, int32_t step);
void SharpenColumnSum121_8u_Sse(const void* top, void* sums, int32_t count, int32_t step);
void SharpenColumnSum_16s_Sse(const void* top, void* sums, int32_t count, int32_t step);
void SharpenColumnSum121_16s_Sse(const void* top, void* sums, int32_t count, int32_t step);
void SharpenColumnSum_32f_Sse(const void* top, void* sums, int32_t count, int32_t step);
void SharpenColumnSum121_32f_Sse(const void* top, void* sums, int32_t count, int32_t step);
void SharpenColumnSum_8s_Sse(const void* top, void* sums, int32_t count, int32_t step);
void SharpenOutput_8u_C1_Sse(const void* centre, const void* sums, void* dst, int32_t count);
void SharpenOutput_8u_C4_Sse(const void* centre, const void* sums, void* dst, int32_t count);
void SharpenOutput_8u_C3_Sse(const void* centre, const void* sums, void* dst, int32_t count);
void SharpenOutput_8u_C3in4_Sse(const void* centre, const void* sums, void* dst, int32_t count);
void SharpenOutput_16s_C1_Sse(const void* centre, const void* sums, void* dst, int32_t count);
void SharpenOutput_16s_C4_Sse(const void* centre, const void* sums, void* dst, int32_t count);
void SharpenOutput_16s_C3_Sse(const void* centre, const void* sums, void* dst, int32_t count);
void SharpenOutput_16s_C3in4_Sse(const void* centre, const void* sums, void* dst, int32_t count);
void SharpenOutput_32f_C1_Sse(const void* centre, const void* sums, void* dst, int32_t count);
void SharpenOutput_32f_C4_Sse(const void* centre, const void* sums, void* dst, int32_t count);
void SharpenOutput_32f_C3_Sse(const void* centre, const void* sums, void* dst, int32_t count);
void SharpenOutput_32f_C3in4_Sse(const void* centre, const void* sums, void* dst, int32_t count);
void SharpenFinish_Sse();

// Classes 2 to 5 share these (and class 1's 16s and 8s kernels), which give identical
// results in all four classes. The 8u kernels take 16 samples per step; the outputs other
// than C3in4 stream to a destination row that starts on a 16-byte boundary.
void SharpenColumnSum_8u_Sse2(const void* top, void* sums, int32_t count, int32_t step);
void SharpenColumnSum121_8u_Sse2(const void* top, void* sums, int32_t count, int32_t step);
void SharpenColumnSum_32f_Sse2(const void* top, void* sums, int32_t count, int32_t step);
void SharpenColumnSum121_32f_Sse2(const void* top, void* sums, int32_t count, int32_t step);
void SharpenOutput_8u_C1_Sse2(const void* centre, const void* sums, void* dst, int32_t count);
void SharpenOutput_8u_C4_Sse2(const void* centre, const void* sums, void* dst, int32_t count);
void SharpenOutput_8u_C3_Sse2(const void* centre, const void* sums, void* dst, int32_t count);
void SharpenOutput_8u_C3in4_Sse2(const void* centre, const void* sums, void* dst, int32_t count);
void SharpenOutput_32f_C1_Sse2(const void* centre, const void* sums, void* dst, int32_t count);
void SharpenOutput_32f_C4_Sse2(const void* centre, const void* sums, void* dst, int32_t count);
void SharpenOutput_32f_C3_Sse2(const void* centre, const void* sums, void* dst, int32_t count);
void SharpenOutput_32f_C3in4_Sse2(const void* centre, const void* sums, void* dst, int32_t count);

// After a driver's last row: a store fence, so that streaming stores are ordered before
// the operation returns.
void SharpenFinish_Sse2();
void SharpenFinish_Sse3();
void SharpenFinish_Ssse3();
void SharpenFinish_Sse41();

extern const SharpenColumnSumKernel SharpenSumKernels_Sse[kSharpenSumKernelCount];
extern const SharpenColumnSumKernel SharpenSumKernels_Sse2[kSharpenSumKernelCount];
extern const SharpenColumnSumKernel SharpenSumKernels_Sse3[kSharpenSumKernelCount];
extern const SharpenColumnSumKernel SharpenSumKernels_Ssse3[kSharpenSumKernelCount];
extern const SharpenColumnSumKernel SharpenSumKernels_Sse41[kSharpenSumKernelCount];
extern const SharpenOutputSlot SharpenOutKernels_Sse[kSharpenOutputKernelCount];
extern const SharpenOutputSlot SharpenOutKernels_Sse2[kSharpenOutputKernelCount];
extern const SharpenOutputSlot SharpenOutKernels_Sse3[kSharpenOutputKernelCount];
extern const SharpenOutputSlot SharpenOutKernels_Ssse3[kSharpenOutputKernelCount];
extern const SharpenOutputSlot SharpenOutKernels_Sse41[kSharpenOutputKernelCount];

// The row drivers: src and dst at the region's first sample, steps in bytes, type 0..2 and
// layout 1..4 (not checked: they index the tables). The neighbourhood of the region must
// be readable as for the operations. Ok, or NoMemory when the column-sum buffer cannot be
// had or does not fit 32-bit sizes; the destination is then untouched.
ResampleStatus SharpenRows_8u_Cn_Sse(const void* src, int32_t srcStep, void* dst,
                                     int32_t dstStep, int32_t width, int32_t height,
                                     SharpenSampleType type, SharpenLayout layout);
ResampleStatus SharpenRows_8u_Cn_Sse2(const void* src, int32_t srcStep, void* dst,
                                      int32_t dstStep, int32_t width, int32_t height,
                                      SharpenSampleType type, SharpenLayout layout);
ResampleStatus SharpenRows_8u_Cn_Sse3(const void* src, int32_t srcStep, void* dst,
                                      int32_t dstStep, int32_t width, int32_t height,
                                      SharpenSampleType type, SharpenLayout layout);
ResampleStatus SharpenRows_8u_Cn_Ssse3(const void* src, int32_t srcStep, void* dst,
                                       int32_t dstStep, int32_t width, int32_t height,
                                       SharpenSampleType type, SharpenLayout layout);
ResampleStatus SharpenRows_8u_Cn_Sse41(const void* src, int32_t srcStep, void* dst,
                                       int32_t dstStep, int32_t width, int32_t height,
                                       SharpenSampleType type, SharpenLayout layout);

// Elements of a driver's column-sum buffer, in 64 bits: width rounded up to a multiple of
// g, plus 2 ch + g - 1, rounded down to a multiple of g, times ch; g is 16 (8 for class 1).
// The spare elements past (width + 2) x ch let a 32f kernel clear up to three of them.
int64_t SharpenColumnSumElements(int64_t width, int32_t channels, int32_t granule);

}  // namespace tomelet
