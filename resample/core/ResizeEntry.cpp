// The two public entry points, their per-class dispatch and the class 0 front ends.

#include "resample/core/Resample_Sse.h"
#include "resample/core/Resample.h"
#include "resample/support/Support.h"

namespace tomelet {
namespace {

// The one filter code the front end routes itself. Every other code goes on to the general driver,
// which judges it.
constexpr int32_t kSuperSample = static_cast<int32_t>(ResizeInterpolation::SuperSample);
// Both public formats carry 8-bit samples, so every front end passes this sample type.
constexpr int32_t kType8u = static_cast<int32_t>(SampleType::Type8u);

using GeneralDriverFn = ResampleStatus (*)(const void*, int32_t, int32_t, int32_t, int32_t,
                                           int32_t, int32_t, int32_t, void*, int32_t, int32_t,
                                           int32_t, double, double, double, double, int32_t,
                                           int32_t, int32_t, int32_t, int32_t, int32_t);
using SuperSampleDriverFn = ResampleStatus (*)(const void*, int32_t, int32_t, int32_t, int32_t,
                                               int32_t, int32_t, int32_t, void*, int32_t,
                                               int32_t, int32_t, double, double, int32_t,
                                               int32_t, int32_t, int32_t);

// The front end of every class: the same routing, to the two drivers of its class.
template <GeneralDriverFn General, SuperSampleDriverFn SuperSample>
ResampleStatus FrontEnd(int32_t channels, const uint8_t* src, ResampleSize srcSize,
                        int32_t srcStep, ResampleRect srcRoi, uint8_t* dst, int32_t dstStep,
                        ResampleSize dstRoiSize, double xFactor, double yFactor,
                        int32_t interpolation) {
  // A factor that is not a number fails "at most 1" and goes to the general driver.
  if (interpolation == kSuperSample && xFactor <= 1.0 && yFactor <= 1.0) {
    // Packed 8-bit data: the sample count is passed as both pixel stride and layout, so every
    // sample of each pixel is resampled. Planar is 0.
    return SuperSample(src, srcSize.width, srcSize.height, srcStep, srcRoi.x, srcRoi.y,
                       srcRoi.width, srcRoi.height, dst, dstStep, dstRoiSize.width,
                       dstRoiSize.height, xFactor, yFactor, channels, channels, kType8u, 0);
  }
  // All other requests: factors are scales (last argument 1) with no shift. A super-sampling
  // request with either factor above 1 also lands here, and after its request checks the general
  // driver refuses that filter code with BadInterpolation.
  return General(src, srcSize.width, srcSize.height, srcStep, srcRoi.x, srcRoi.y, srcRoi.width,
                 srcRoi.height, dst, dstStep, dstRoiSize.width, dstRoiSize.height, xFactor,
                 yFactor, 0.0, 0.0, channels, channels, kType8u, 0, interpolation, 1);
}

// Chooses the front end for the active processor class, read once per call. The Generic slot
// serves class 0, any value outside 1 to count-1, and any class whose slot is null.
ResizeFn ClassEntry(const ResizeFn (&dispatch)[kProcessorClassCount]) {
  const int32_t cls = ActiveProcessorClass;
  // The range test comes before indexing, so a negative or too-large class never reads outside the
  // table.
  if (cls > 0 && cls < kProcessorClassCount && dispatch[cls] != nullptr) return dispatch[cls];
  return dispatch[static_cast<int32_t>(ProcessorClass::Generic)];
}

}  // namespace

// Class 0 RGB front end: 3 samples per pixel, sent to ResizeGeneral or ResizeSuperSample.
ResampleStatus ResizeRgb8Impl(const uint8_t* src, ResampleSize srcSize, int32_t srcStep,
                              ResampleRect srcRoi, uint8_t* dst, int32_t dstStep,
                              ResampleSize dstRoiSize, double xFactor, double yFactor,
                              int32_t interpolation) {
  return FrontEnd<ResizeGeneral, ResizeSuperSample>(3, src, srcSize, srcStep, srcRoi, dst,
                                                    dstStep, dstRoiSize, xFactor, yFactor,
                                                    interpolation);
}

// Class 0 RGBA front end: the same routing with 4 samples per pixel.
ResampleStatus ResizeRgba8Impl(const uint8_t* src, ResampleSize srcSize, int32_t srcStep,
                               ResampleRect srcRoi, uint8_t* dst, int32_t dstStep,
                               ResampleSize dstRoiSize, double xFactor, double yFactor,
                               int32_t interpolation) {
  return FrontEnd<ResizeGeneral, ResizeSuperSample>(4, src, srcSize, srcStep, srcRoi, dst,
                                                    dstStep, dstRoiSize, xFactor, yFactor,
                                                    interpolation);
}

// Defines a class's two front ends. Its drivers are bound as template arguments, so each front end
// calls them directly with no look-up of its own.
#define TOMELET_CLASS_FRONT_ENDS(sfx)                                                        \
  ResampleStatus ResizeRgb8Impl##sfx(const uint8_t* src, ResampleSize srcSize, int32_t srcStep, \
                                     ResampleRect srcRoi, uint8_t* dst, int32_t dstStep,      \
                                     ResampleSize dstRoiSize, double xFactor, double yFactor, \
                                     int32_t interpolation) {                                 \
    return FrontEnd<ResizeGeneral##sfx, ResizeSuperSample##sfx>(                             \
        3, src, srcSize, srcStep, srcRoi, dst, dstStep, dstRoiSize, xFactor, yFactor,        \
        interpolation);                                                                      \
  }                                                                                          \
  ResampleStatus ResizeRgba8Impl##sfx(const uint8_t* src, ResampleSize srcSize,               \
                                      int32_t srcStep, ResampleRect srcRoi, uint8_t* dst,     \
                                      int32_t dstStep, ResampleSize dstRoiSize,               \
                                      double xFactor, double yFactor, int32_t interpolation) { \
    return FrontEnd<ResizeGeneral##sfx, ResizeSuperSample##sfx>(                             \
        4, src, srcSize, srcStep, srcRoi, dst, dstStep, dstRoiSize, xFactor, yFactor,        \
        interpolation);                                                                      \
  }
// Each expansion defines the names declared with the same suffix in Resample_Sse.h.
TOMELET_CLASS_FRONT_ENDS(_Sse)
TOMELET_CLASS_FRONT_ENDS(_Sse2)
TOMELET_CLASS_FRONT_ENDS(_Sse3)
TOMELET_CLASS_FRONT_ENDS(_Ssse3)
TOMELET_CLASS_FRONT_ENDS(_Sse41)
#undef TOMELET_CLASS_FRONT_ENDS

// Indexed by ProcessorClass; an unset class runs Generic.
const ResizeFn ResizeRgb8Dispatch[kProcessorClassCount] = {
    &ResizeRgb8Impl,       &ResizeRgb8Impl_Sse,   &ResizeRgb8Impl_Sse2,
    &ResizeRgb8Impl_Sse3,  &ResizeRgb8Impl_Ssse3, &ResizeRgb8Impl_Sse41};
// Same order as the RGB table: slot i must hold class i's front end, or ClassEntry runs the wrong
// class.
const ResizeFn ResizeRgba8Dispatch[kProcessorClassCount] = {
    &ResizeRgba8Impl,      &ResizeRgba8Impl_Sse,   &ResizeRgba8Impl_Sse2,
    &ResizeRgba8Impl_Sse3, &ResizeRgba8Impl_Ssse3, &ResizeRgba8Impl_Sse41};

// Looks up the active class's RGB front end on every call and forwards every argument unchanged.
ResampleStatus ResizeRgb8(const uint8_t* src, ResampleSize srcSize, int32_t srcStep,
                          ResampleRect srcRoi, uint8_t* dst, int32_t dstStep,
                          ResampleSize dstRoiSize, double xFactor, double yFactor,
                          int32_t interpolation) {
  // ClassEntry's pointer is called at once; nothing is cached between calls.
  return ClassEntry(ResizeRgb8Dispatch)(src, srcSize, srcStep, srcRoi, dst, dstStep, dstRoiSize,
                                        xFactor, yFactor, interpolation);
}

// RGBA counterpart of ResizeRgb8, through its own dispatch table.
ResampleStatus ResizeRgba8(const uint8_t* src, ResampleSize srcSize, int32_t srcStep,
                           ResampleRect srcRoi, uint8_t* dst, int32_t dstStep,
                           ResampleSize dstRoiSize, double xFactor, double yFactor,
                           int32_t interpolation) {
  return ClassEntry(ResizeRgba8Dispatch)(src, srcSize, srcStep, srcRoi, dst, dstStep,
                                         dstRoiSize, xFactor, yFactor, interpolation);
}

}  // namespace tomelet
