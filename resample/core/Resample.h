#pragma once
// The resampling engine's public entry points.
//
// ResizeRgb8 / ResizeRgba8 resample a region of an 8-bit image with 3 or 4 interleaved
// samples per pixel into a region of another image. They keep no state, allocate their
// working memory per call and release it before returning. On any status other than Ok
// the destination region is untouched.
//
// Refused before any memory is touched: null pointers (NullPointer), sizes below 1 or a
// negative origin, and any request whose byte extents, offsets or working buffers would
// not fit in 32 bits (BadSize); a factor that is 0, negative or not a number (BadFactor);
// a filter other than 1, 2, 4, 8 (with both factors at most 1) and 16 (BadInterpolation).
// A region whose origin lies outside the source gives the warning RoiOutsideSource.

#include <cstdint>

#include "resample/support/ResampleTypes.h"

namespace tomelet {

// src: the source image's first row; dst: the destination region's first pixel. Steps in
// bytes (negative for bottom-up rows). Factors are destination pixels per source pixel.
ResampleStatus ResizeRgb8(const uint8_t* src, ResampleSize srcSize, int32_t srcStep,
                          ResampleRect srcRoi, uint8_t* dst, int32_t dstStep,
                          ResampleSize dstRoiSize, double xFactor, double yFactor,
                          int32_t interpolation);
ResampleStatus ResizeRgba8(const uint8_t* src, ResampleSize srcSize, int32_t srcStep,
                           ResampleRect srcRoi, uint8_t* dst, int32_t dstStep,
                           ResampleSize dstRoiSize, double xFactor, double yFactor,
                           int32_t interpolation);

using ResizeFn = ResampleStatus (*)(const uint8_t*, ResampleSize, int32_t, ResampleRect,
                                    uint8_t*, int32_t, ResampleSize, double, double, int32_t);

// The class 0 front ends (those of classes 1-5: Resample_Sse.h). The dispatch tables are
// indexed by ProcessorClass; a class whose entry is nullptr runs Generic.
ResampleStatus ResizeRgb8Impl(const uint8_t* src, ResampleSize srcSize, int32_t srcStep,
                              ResampleRect srcRoi, uint8_t* dst, int32_t dstStep,
                              ResampleSize dstRoiSize, double xFactor, double yFactor,
                              int32_t interpolation);
ResampleStatus ResizeRgba8Impl(const uint8_t* src, ResampleSize srcSize, int32_t srcStep,
                               ResampleRect srcRoi, uint8_t* dst, int32_t dstStep,
                               ResampleSize dstRoiSize, double xFactor, double yFactor,
                               int32_t interpolation);
extern const ResizeFn ResizeRgb8Dispatch[kProcessorClassCount];
extern const ResizeFn ResizeRgba8Dispatch[kProcessorClassCount];

// The general driver (nearest, linear, cubic, Lanczos) of class 0.
// Packed data: src is the image's first row and dst the region's first sample.
// Planar data (planar != 0): src and dst point to arrays of 3 plane pointers (4 with
// layout 4). channels: pixel stride in samples; layout: samples resampled (1, 3 or 4);
// sampleType: SampleType 0-2; factorsAreScales: 1 for scales, 0 for sampling steps.
ResampleStatus ResizeGeneral(const void* src, int32_t srcWidth, int32_t srcHeight,
                             int32_t srcStep, int32_t roiX, int32_t roiY, int32_t roiWidth,
                             int32_t roiHeight, void* dst, int32_t dstStep, int32_t dstWidth,
                             int32_t dstHeight, double xFactor, double yFactor, double xShift,
                             double yShift, int32_t channels, int32_t layout, int32_t sampleType,
                             int32_t planar, int32_t interpolation, int32_t factorsAreScales);

// The super-sampling (area-averaging) driver of class 0; factors are scales at most 1.
ResampleStatus ResizeSuperSample(const void* src, int32_t srcWidth, int32_t srcHeight,
                                 int32_t srcStep, int32_t roiX, int32_t roiY, int32_t roiWidth,
                                 int32_t roiHeight, void* dst, int32_t dstStep, int32_t dstWidth,
                                 int32_t dstHeight, double xFactor, double yFactor,
                                 int32_t channels, int32_t layout, int32_t sampleType,
                                 int32_t planar);

}  // namespace tomelet
