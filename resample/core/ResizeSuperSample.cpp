// The super-sampling driver: checks, clipping and the kernel's arguments; one area-
// averaging kernel does the work and allocates its own accumulator.

#include <algorithm>

#include "resample/core/Resample_Sse.h"
#include "resample/core/DriverChecks.h"
#include "resample/core/Drivers.h"
#include "resample/core/Resample.h"

namespace tomelet {
namespace {

// A scale is whole when it equals its truncation; NaN and out-of-range scales are not.
bool IsWhole(double scale) { return TruncateToInt32(scale) == scale; }

}  // namespace

// Checks run in a fixed order, and the first status other than Ok is returned before dst is
// touched: first the request, then the format, then the clipped output size and the destination.
// Only after all of them pass are the scales worked out. A kernel is then picked from
// members.superSampleKernels by layout and sampleType, and its status becomes the result.
ResampleStatus ResizeSuperSampleWith(const ResampleClassMembers& members, const void* src,
                                     int32_t srcWidth, int32_t srcHeight, int32_t srcStep,
                                     int32_t roiX, int32_t roiY, int32_t roiWidth,
                                     int32_t roiHeight, void* dst, int32_t dstStep,
                                     int32_t dstWidth, int32_t dstHeight, double xFactor,
                                     double yFactor, int32_t channels, int32_t layout,
                                     int32_t sampleType, int32_t planar) {
  ResampleStatus status = CheckRequest(src, srcWidth, srcHeight, roiX, roiY, roiWidth,
                                       roiHeight, dst, dstWidth, dstHeight, xFactor, yFactor);
  if (status != ResampleStatus::Ok) return status;
  status = CheckFormat(src, srcWidth, srcHeight, srcStep, dst, dstStep, channels, layout,
                       sampleType, planar);
  if (status != ResampleStatus::Ok) return status;

  // The region is clipped to what lies right of and below its origin: srcWidth 100, roiX 90 and
  // roiWidth 20 give clippedWidth 10.
  const int32_t clippedWidth = std::min(roiWidth, srcWidth - roiX);
  const int32_t clippedHeight = std::min(roiHeight, srcHeight - roiY);
  // OutputExtent gets the clipped size, not roiWidth, so a region that overhangs the source also
  // shrinks the output. Zero in either direction ends the call before the destination is checked.
  const int32_t outWidth = OutputExtent(clippedWidth, xFactor, dstWidth);
  if (outWidth == 0) return ResampleStatus::EmptyDestination;
  const int32_t outHeight = OutputExtent(clippedHeight, yFactor, dstHeight);
  if (outHeight == 0) return ResampleStatus::EmptyDestination;
  status = CheckDestinationExtent(outWidth, outHeight, dstStep, channels, layout, sampleType,
                                  planar);
  if (status != ResampleStatus::Ok) return status;

  // The scales count source pixels per output pixel, and area is the reciprocal of their product.
  // For example, factors 0.25 and 0.5 give scales 4 and 2 and area 0.125: one eighth for each of
  // the eight source pixels averaged into one output pixel.
  const double xScale = 1.0 / xFactor;
  const double yScale = 1.0 / yFactor;
  const double area = xFactor * yFactor;
  // The columns one destination row reads, from the region's first; compared as a double
  // first so that a product beyond int32 cannot wrap.
  const double columnsWanted = (outWidth + 1) * xScale;
  // Example: outWidth 10, xScale 4 and clippedWidth 100 give columnsWanted 44, so 45 columns are
  // passed. With outWidth 25 the want is 104, and the count is capped at 100.
  const int32_t srcColumns = columnsWanted + 1.0 >= clippedWidth
                                 ? clippedWidth
                                 : std::min(TruncateToInt32(columnsWanted) + 1, clippedWidth);
  // Bit 1 marks a fractional x scale and bit 0 a fractional y scale, so the mode runs from 0 to 3.
  // Scales 2 and 2.5 give 1; scales 2.5 and 2 give 2.
  const int32_t ratioMode = (IsWhole(xScale) ? 0 : 2) + (IsWhole(yScale) ? 0 : 1);

  const SuperSampleKernelTable& kernels = *members.superSampleKernels;
  const int32_t t = sampleType;
  const int32_t element = ElementSize(t);
  // The byte offset of the region's first row is taken in 64 bits, because roiY 40000 times
  // srcStep 65536 already exceeds the int32 range.
  const int64_t rowBytes = int64_t{roiY} * srcStep;

  // Planar input passes src and dst as arrays of plane pointers. Each plane holds one sample per
  // pixel, so every plane runs the C1 kernel with the same steps, sizes and offsets.
  if (planar != 0) {
    SuperSampleFn kernel = kernels.c1[t];
    if (kernel == nullptr) return ResampleStatus::BadInterpolation;
    // The first failing plane's status is the result; later planes are not attempted.
    for (int32_t p = 0; p < PlaneCount(layout); ++p) {
      const auto* plane = static_cast<const unsigned char*>(static_cast<const void* const*>(src)[p]);
      void* dstPlane = static_cast<void* const*>(dst)[p];
      status = kernel(plane + rowBytes + int64_t{roiX} * element, dstPlane, srcStep, dstStep,
                      srcColumns, outWidth, outHeight, xScale, yScale, area, ratioMode, clippedHeight);
      if (status != ResampleStatus::Ok) return status;
    }
    return ResampleStatus::Ok;
  }

  // An interleaved pixel spans channels samples, except under layout 1, which counts one. For
  // example, channels 3, a 4-byte element and roiX 10 start the region 120 bytes into the row.
  const auto* origin = static_cast<const unsigned char*>(src) + rowBytes +
                       int64_t{roiX} * (layout == 1 ? 1 : channels) * element;
  // Layouts 1 and 4 go to the C1 and C4 kernels. Every other layout reaches the C3 kernel, the
  // only kind that is also given channels.
  if (layout == 1 || layout == 4) {
    SuperSampleFn kernel = layout == 1 ? kernels.c1[t] : kernels.c4[t];
    if (kernel == nullptr) return ResampleStatus::BadInterpolation;
    return kernel(origin, dst, srcStep, dstStep, srcColumns, outWidth, outHeight, xScale, yScale,
                  area, ratioMode, clippedHeight);
  }
  SuperSampleC3Fn kernel = kernels.c3[t];
  if (kernel == nullptr) return ResampleStatus::BadInterpolation;
  return kernel(origin, dst, srcStep, dstStep, srcColumns, outWidth, outHeight, xScale, yScale,
                area, channels, ratioMode, clippedHeight);
}

ResampleStatus ResizeSuperSample(const void* src, int32_t srcWidth, int32_t srcHeight,
                                 int32_t srcStep, int32_t roiX, int32_t roiY, int32_t roiWidth,
                                 int32_t roiHeight, void* dst, int32_t dstStep, int32_t dstWidth,
                                 int32_t dstHeight, double xFactor, double yFactor,
                                 int32_t channels, int32_t layout, int32_t sampleType,
                                 int32_t planar) {
  return ResizeSuperSampleWith(GenericMembers, src, srcWidth, srcHeight, srcStep, roiX, roiY,
                               roiWidth, roiHeight, dst, dstStep, dstWidth, dstHeight, xFactor,
                               yFactor, channels, layout, sampleType, planar);
}

// Each expansion defines ResizeSuperSample<sfx> with the class 0 signature and forwards every
// argument, plus that class's members record, to the driver. Within this driver, the front ends
// therefore differ only in the kernel table used.
#define TOMELET_SUPERSAMPLE_DRIVER(sfx, members)                                             \
  ResampleStatus ResizeSuperSample##sfx(                                                     \
      const void* src, int32_t srcWidth, int32_t srcHeight, int32_t srcStep, int32_t roiX,   \
      int32_t roiY, int32_t roiWidth, int32_t roiHeight, void* dst, int32_t dstStep,         \
      int32_t dstWidth, int32_t dstHeight, double xFactor, double yFactor, int32_t channels, \
      int32_t layout, int32_t sampleType, int32_t planar) {                                  \
    return ResizeSuperSampleWith(members, src, srcWidth, srcHeight, srcStep, roiX, roiY,     \
                                 roiWidth, roiHeight, dst, dstStep, dstWidth, dstHeight,     \
                                 xFactor, yFactor, channels, layout, sampleType, planar);    \
  }
// These are the front ends for classes 1 to 5, in order. The macro is undefined right after, so
// the name does not outlive this file.
TOMELET_SUPERSAMPLE_DRIVER(_Sse, SseMembers)
TOMELET_SUPERSAMPLE_DRIVER(_Sse2, Sse2Members)
TOMELET_SUPERSAMPLE_DRIVER(_Sse3, Sse3Members)
TOMELET_SUPERSAMPLE_DRIVER(_Ssse3, Ssse3Members)
TOMELET_SUPERSAMPLE_DRIVER(_Sse41, Sse41Members)
#undef TOMELET_SUPERSAMPLE_DRIVER

}  // namespace tomelet
