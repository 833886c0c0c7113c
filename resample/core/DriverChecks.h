#pragma once
// Checks and sizes shared by the two drivers.

#include <cstdint>

#include "resample/support/ResampleTypes.h"

namespace tomelet {

// Largest byte extent of an image or region, and largest working block: every offset the
// kernels form must fit in 32 bits.
inline constexpr int64_t kMaxExtent = INT32_MAX;

inline int32_t ElementSize(int32_t sampleType) {
  switch (sampleType) {
    case static_cast<int32_t>(SampleType::Type16u): return 2;
    case static_cast<int32_t>(SampleType::Type32f): return 4;
    default: return 1;
  }
}

// The checks both drivers make first, in this order; Ok when all pass.
ResampleStatus CheckRequest(const void* src, int32_t srcWidth, int32_t srcHeight, int32_t roiX,
                            int32_t roiY, int32_t roiWidth, int32_t roiHeight, const void* dst,
                            int32_t dstWidth, int32_t dstHeight, double xFactor, double yFactor);

// Pixel format, steps and the source's byte extent: BadInterpolation for a sample type
// without kernels, BadSize for a layout/channels pair the kernels do not handle, a step
// that is not whole samples, or a source whose extent does not fit in 32 bits. Null plane
// pointers give NullPointer.
ResampleStatus CheckFormat(const void* src, int32_t srcWidth, int32_t srcHeight, int32_t srcStep,
                           const void* dst, int32_t dstStep, int32_t channels, int32_t layout,
                           int32_t sampleType, int32_t planar);

// BadSize when rows x |step| + width x pixel bytes of the destination exceeds 32 bits.
ResampleStatus CheckDestinationExtent(int32_t outWidth, int32_t outHeight, int32_t dstStep,
                                      int32_t channels, int32_t layout, int32_t sampleType,
                                      int32_t planar);

// Bytes from one pixel to the next in memory.
int32_t PixelBytes(int32_t channels, int32_t layout, int32_t sampleType, int32_t planar);

// Planes of planar data: 4 with layout 4, else 3.
inline int32_t PlaneCount(int32_t layout) { return layout == 4 ? 4 : 3; }

}  // namespace tomelet
