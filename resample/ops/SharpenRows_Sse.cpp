// The row drivers of sharpen classes 1 to 5 and their finish routines.

#include <cstddef>
#include <cstdint>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "resample/support/Support.h"
#include "resample/ops/Sharpen.h"

namespace tomelet {
namespace {

struct SharpenClass {
  const SharpenColumnSumKernel* columnSums;
  const SharpenOutputSlot* outputs;
  int32_t granule;  // the buffer's rounding, in elements
  void (*finish)();
};

// For every output row: the three source rows around it summed column by column (from
// one pixel left of the region to one pixel right of it), then the output row formed from
// those sums and the centre row. Every source row is summed once per output row it touches.
ResampleStatus SharpenRowsWith(const SharpenClass& cls, const void* src, int32_t srcStep, void* dst,
                               int32_t dstStep, int32_t width, int32_t height,
                               SharpenSampleType type, SharpenLayout layout) {
  const auto typeCode = static_cast<int32_t>(type);
  const auto layoutCode = static_cast<int32_t>(layout);
  const SharpenColumnSumKernel columnSum = cls.columnSums[typeCode * 2];
  const SharpenOutputKernel output = cls.outputs[typeCode * 4 + layoutCode].output;
  const int32_t channels = layout == SharpenLayout::C4 ? 4 : layoutCode;

  // Sizes in 64 bits: a buffer beyond the allocator's 32-bit sizes is refused, and every
  // count below it then fits.
  const int64_t bytes =
      SharpenColumnSumElements(width, channels, cls.granule) * (type == SharpenSampleType::Type8u ? 2 : 4);
  if (bytes > INT32_MAX) return ResampleStatus::NoMemory;
  void* sums = AlignedAlloc8(static_cast<int32_t>(bytes));
  if (sums == nullptr) return ResampleStatus::NoMemory;
  const int32_t sumCount = (width + 2) * channels;
  const int32_t outputCount = width * channels;
  const ptrdiff_t leftPixel = static_cast<ptrdiff_t>(channels) << typeCode;

  const auto* in = static_cast<const unsigned char*>(src);
  auto* out = static_cast<unsigned char*>(dst);
  for (int32_t y = 0; y < height; ++y) {
    const unsigned char* centre = in + static_cast<ptrdiff_t>(y) * srcStep;
    columnSum(centre - srcStep - leftPixel, sums, sumCount, srcStep);
    output(centre, sums, out + static_cast<ptrdiff_t>(y) * dstStep, outputCount);
  }
  AlignedFree(sums);
  cls.finish();
  return ResampleStatus::Ok;
}

void StoreFence() {
#if defined(__SSE__)
  _mm_sfence();
#endif
}

}  // namespace

int64_t SharpenColumnSumElements(int64_t width, int32_t channels, int32_t granule) {
  const int64_t rounded = (width + granule - 1) / granule * granule;
  return (rounded + 2 * channels + granule - 1) / granule * granule * channels;
}

// The kernels use no MMX registers, so the finish routines need only the fence.
void SharpenFinish_Sse() { StoreFence(); }
void SharpenFinish_Sse2() { StoreFence(); }
void SharpenFinish_Sse3() { StoreFence(); }
void SharpenFinish_Ssse3() { StoreFence(); }
void SharpenFinish_Sse41() { StoreFence(); }

#define TOMELET_SHARPEN_DRIVER(suffix, granule)                                                 \
  ResampleStatus SharpenRows_8u_Cn##suffix(const void* src, int32_t srcStep, void* dst,         \
                                           int32_t dstStep, int32_t width, int32_t height,      \
                                           SharpenSampleType type, SharpenLayout layout) {      \
    static constexpr SharpenClass kClass = {SharpenSumKernels##suffix, SharpenOutKernels##suffix, \
                                            granule, &SharpenFinish##suffix};                   \
    return SharpenRowsWith(kClass, src, srcStep, dst, dstStep, width, height, type, layout);    \
  }
TOMELET_SHARPEN_DRIVER(_Sse, 8)
TOMELET_SHARPEN_DRIVER(_Sse2, 16)
TOMELET_SHARPEN_DRIVER(_Sse3, 16)
TOMELET_SHARPEN_DRIVER(_Ssse3, 16)
TOMELET_SHARPEN_DRIVER(_Sse41, 16)
#undef TOMELET_SHARPEN_DRIVER

}  // namespace tomelet
