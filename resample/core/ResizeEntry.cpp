// The two public entry points, their per-class dispatch and the class 0 front ends.

#include "resample/core/Resample.h"
#include "resample/core/Support.h"

namespace tomelet {
namespace {

constexpr int32_t kSuperSample = static_cast<int32_t>(ResizeInterpolation::SuperSample);
constexpr int32_t kType8u = static_cast<int32_t>(SampleType::Type8u);

ResampleStatus FrontEnd(int32_t channels, const uint8_t* src, ResampleSize srcSize,
                        int32_t srcStep, ResampleRect srcRoi, uint8_t* dst, int32_t dstStep,
                        ResampleSize dstRoiSize, double xFactor, double yFactor,
                        int32_t interpolation) {
  // A factor that is not a number fails "at most 1" and goes to the general driver.
  if (interpolation == kSuperSample && xFactor <= 1.0 && yFactor <= 1.0) {
    return ResizeSuperSample(src, srcSize.width, srcSize.height, srcStep, srcRoi.x, srcRoi.y,
                             srcRoi.width, srcRoi.height, dst, dstStep, dstRoiSize.width,
                             dstRoiSize.height, xFactor, yFactor, channels, channels, kType8u,
                             0);
  }
  return ResizeGeneral(src, srcSize.width, srcSize.height, srcStep, srcRoi.x, srcRoi.y,
                       srcRoi.width, srcRoi.height, dst, dstStep, dstRoiSize.width,
                       dstRoiSize.height, xFactor, yFactor, 0.0, 0.0, channels, channels,
                       kType8u, 0, interpolation, 1);
}

ResizeFn ClassEntry(const ResizeFn (&dispatch)[kProcessorClassCount]) {
  const int32_t cls = ActiveProcessorClass;
  if (cls > 0 && cls < kProcessorClassCount && dispatch[cls] != nullptr) return dispatch[cls];
  return dispatch[static_cast<int32_t>(ProcessorClass::Generic)];
}

}  // namespace

ResampleStatus ResizeRgb8Impl(const uint8_t* src, ResampleSize srcSize, int32_t srcStep,
                              ResampleRect srcRoi, uint8_t* dst, int32_t dstStep,
                              ResampleSize dstRoiSize, double xFactor, double yFactor,
                              int32_t interpolation) {
  return FrontEnd(3, src, srcSize, srcStep, srcRoi, dst, dstStep, dstRoiSize, xFactor, yFactor,
                  interpolation);
}

ResampleStatus ResizeRgba8Impl(const uint8_t* src, ResampleSize srcSize, int32_t srcStep,
                               ResampleRect srcRoi, uint8_t* dst, int32_t dstStep,
                               ResampleSize dstRoiSize, double xFactor, double yFactor,
                               int32_t interpolation) {
  return FrontEnd(4, src, srcSize, srcStep, srcRoi, dst, dstStep, dstRoiSize, xFactor, yFactor,
                  interpolation);
}

// Classes 1-5 are nullptr until their members exist; an unset class runs Generic.
const ResizeFn ResizeRgb8Dispatch[kProcessorClassCount] = {&ResizeRgb8Impl, nullptr, nullptr,
                                                           nullptr, nullptr, nullptr};
const ResizeFn ResizeRgba8Dispatch[kProcessorClassCount] = {&ResizeRgba8Impl, nullptr, nullptr,
                                                            nullptr, nullptr, nullptr};

ResampleStatus ResizeRgb8(const uint8_t* src, ResampleSize srcSize, int32_t srcStep,
                          ResampleRect srcRoi, uint8_t* dst, int32_t dstStep,
                          ResampleSize dstRoiSize, double xFactor, double yFactor,
                          int32_t interpolation) {
  return ClassEntry(ResizeRgb8Dispatch)(src, srcSize, srcStep, srcRoi, dst, dstStep, dstRoiSize,
                                        xFactor, yFactor, interpolation);
}

ResampleStatus ResizeRgba8(const uint8_t* src, ResampleSize srcSize, int32_t srcStep,
                           ResampleRect srcRoi, uint8_t* dst, int32_t dstStep,
                           ResampleSize dstRoiSize, double xFactor, double yFactor,
                           int32_t interpolation) {
  return ClassEntry(ResizeRgba8Dispatch)(src, srcSize, srcStep, srcRoi, dst, dstStep,
                                         dstRoiSize, xFactor, yFactor, interpolation);
}

}  // namespace tomelet
