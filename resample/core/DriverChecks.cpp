// Checks shared by the general and the super-sampling driver.

#include "resample/core/DriverChecks.h"

#include <cstdlib>

#include "resample/core/Drivers.h"
#include "resample/support/Support.h"

namespace tomelet {

// The checks run in order, so the first that fails gives the result: null pointers, then the sizes
// of the source and the region, then a region origin outside the source, then the destination
// size, then the factors. Only the region's origin is compared with the source here.
ResampleStatus CheckRequest(const void* src, int32_t srcWidth, int32_t srcHeight, int32_t roiX,
                            int32_t roiY, int32_t roiWidth, int32_t roiHeight, const void* dst,
                            int32_t dstWidth, int32_t dstHeight, double xFactor, double yFactor) {
  if (src == nullptr || dst == nullptr) return ResampleStatus::NullPointer;
  if (srcWidth < 1 || srcHeight < 1 || roiX < 0 || roiY < 0 || roiWidth < 1 || roiHeight < 1) {
    return ResampleStatus::BadSize;
  }
  if (roiX >= srcWidth || roiY >= srcHeight) return ResampleStatus::RoiOutsideSource;
  if (dstWidth < 1 || dstHeight < 1) return ResampleStatus::BadSize;
  // Written so that a factor that is not a number is refused too.
  if (!(xFactor > 0.0) || !(yFactor > 0.0)) return ResampleStatus::BadFactor;
  return ResampleStatus::Ok;
}

// A plane in planar form, or a layout-1 pixel, holds one sample; an interleaved pixel holds
// channels samples. With 4 channels and an element size of 4, that gives 16 bytes.
int32_t PixelBytes(int32_t channels, int32_t layout, int32_t sampleType, int32_t planar) {
  const int32_t samples = (planar != 0 || layout == 1) ? 1 : channels;
  return samples * ElementSize(sampleType);
}

ResampleStatus CheckFormat(const void* src, int32_t srcWidth, int32_t srcHeight, int32_t srcStep,
                           const void* dst, int32_t dstStep, int32_t channels, int32_t layout,
                           int32_t sampleType, int32_t planar) {
  if (sampleType < 0 || sampleType > static_cast<int32_t>(SampleType::Type32f)) {
    return ResampleStatus::BadInterpolation;
  }
  // In planar form, src and dst are arrays of plane pointers, and each of the first
  // PlaneCount(layout) entries must be set.
  if (planar != 0) {
    if (layout != 3 && layout != 4) return ResampleStatus::BadSize;
    const auto* srcPlanes = static_cast<const void* const*>(src);
    const auto* dstPlanes = static_cast<void* const*>(dst);
    for (int32_t p = 0; p < PlaneCount(layout); ++p) {
      if (srcPlanes[p] == nullptr || dstPlanes[p] == nullptr) return ResampleStatus::NullPointer;
    }
  } else {
    // Interleaved, only four pairings pass: 1 channel in layout 1, 3 or 4 channels in layout 3,
    // and 4 channels in layout 4.
    const bool known = (layout == 1 && channels == 1) || (layout == 3 && channels == 3) ||
                       (layout == 3 && channels == 4) || (layout == 4 && channels == 4);
    if (!known) return ResampleStatus::BadSize;
  }
  const int32_t element = ElementSize(sampleType);
  // Steps must be whole elements. A negative step passes when it divides evenly, since only its
  // magnitude is used below.
  if (srcStep % element != 0 || dstStep % element != 0) return ResampleStatus::BadSize;
  // These are the bytes from the first row's start to the last row's end. With height 3, step
  // -1024 and width 100 at 4 bytes per pixel, that is 2*1024 + 400 = 2448. The terms are widened
  // to 64 bits before they are multiplied.
  const int64_t extent = int64_t{srcHeight - 1} * std::llabs(srcStep) +
                         int64_t{srcWidth} * PixelBytes(channels, layout, sampleType, planar);
  if (extent > kMaxExtent) return ResampleStatus::BadSize;
  return ResampleStatus::Ok;
}

// This is the same byte reach, computed for the output size that is actually written with the
// destination step.
ResampleStatus CheckDestinationExtent(int32_t outWidth, int32_t outHeight, int32_t dstStep,
                                      int32_t channels, int32_t layout, int32_t sampleType,
                                      int32_t planar) {
  const int64_t extent = int64_t{outHeight - 1} * std::llabs(dstStep) +
                         int64_t{outWidth} * PixelBytes(channels, layout, sampleType, planar);
  return extent > kMaxExtent ? ResampleStatus::BadSize : ResampleStatus::Ok;
}

// Small sources lower the kernel in steps. With the smaller side below 8, Lanczos becomes Cubic;
// below 4, Cubic becomes Linear; below 2, anything becomes Nearest. A side of 3 with Lanczos
// therefore ends as Linear.
int32_t LowerInterpolation(int32_t interpolation, int32_t srcWidth, int32_t srcHeight) {
  const int32_t smaller = srcWidth < srcHeight ? srcWidth : srcHeight;
  if (smaller < 8 && interpolation == static_cast<int32_t>(ResizeInterpolation::Lanczos)) {
    interpolation = static_cast<int32_t>(ResizeInterpolation::Cubic);
  }
  if (smaller < 4 && interpolation == static_cast<int32_t>(ResizeInterpolation::Cubic)) {
    interpolation = static_cast<int32_t>(ResizeInterpolation::Linear);
  }
  if (smaller < 2) interpolation = static_cast<int32_t>(ResizeInterpolation::Nearest);
  return interpolation;
}

// Scales the clipped source extent and fits the result into 0 to limit. With clipped 10, a factor
// of 0.04 gives about 0.4, which truncates to 0 and stays 0 because it is under 0.5. A factor of
// 0.06 gives about 0.6 and so 1.
int32_t OutputExtent(int32_t clipped, double factor, int32_t limit) {
  const double s = clipped * factor + PositionEpsilon;
  // Compared as a double first: a product beyond the int32 range means "all of limit",
  // not the truncation's INT32_MIN.
  if (s >= limit) return limit;
  const int32_t n = TruncateToInt32(s);
  if (n >= 1) return n;
  return s < 0.5 ? 0 : 1;
}

}  // namespace tomelet
