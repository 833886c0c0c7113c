/*
 * Declares, for each of five suffixes, four functions with the same parameter lists as their class
 * 0 counterparts in Resample.h: the RGB and RGBA front ends, the general driver and the
 * super-sampling driver. ResizeEntry.cpp puts the front ends in its dispatch tables and passes the
 * drivers as template arguments to its shared front end. Every declared name therefore needs a
 * definition with exactly this signature.
 */
#pragma once
// The front ends and drivers of classes 1-5. Each behaves as the class 0 member of the same
// role (Resample.h) but consults only its own class's tables and Lanczos weight function.

#include <cstdint>

#include "resample/core/Resample.h"

namespace tomelet {

// Pastes the suffix onto all four names. The expansion ends without a semicolon, which each use
// supplies.
#define TOMELET_CLASS_DRIVERS(sfx)                                                            \
  ResampleStatus ResizeRgb8Impl##sfx(const uint8_t* src, ResampleSize srcSize, int32_t srcStep, \
                                     ResampleRect srcRoi, uint8_t* dst, int32_t dstStep,       \
                                     ResampleSize dstRoiSize, double xFactor, double yFactor,  \
                                     int32_t interpolation);                                   \
  ResampleStatus ResizeRgba8Impl##sfx(const uint8_t* src, ResampleSize srcSize,                \
                                      int32_t srcStep, ResampleRect srcRoi, uint8_t* dst,      \
                                      int32_t dstStep, ResampleSize dstRoiSize,                \
                                      double xFactor, double yFactor, int32_t interpolation);  \
  ResampleStatus ResizeGeneral##sfx(                                                          \
      const void* src, int32_t srcWidth, int32_t srcHeight, int32_t srcStep, int32_t roiX,    \
      int32_t roiY, int32_t roiWidth, int32_t roiHeight, void* dst, int32_t dstStep,          \
      int32_t dstWidth, int32_t dstHeight, double xFactor, double yFactor, double xShift,     \
      double yShift, int32_t channels, int32_t layout, int32_t sampleType, int32_t planar,    \
      int32_t interpolation, int32_t factorsAreScales);                                       \
  ResampleStatus ResizeSuperSample##sfx(                                                      \
      const void* src, int32_t srcWidth, int32_t srcHeight, int32_t srcStep, int32_t roiX,    \
      int32_t roiY, int32_t roiWidth, int32_t roiHeight, void* dst, int32_t dstStep,          \
      int32_t dstWidth, int32_t dstHeight, double xFactor, double yFactor, int32_t channels,  \
      int32_t layout, int32_t sampleType, int32_t planar)
// One expansion per processor class 1-5. The dispatch tables list the front ends in this same
// suffix order.
TOMELET_CLASS_DRIVERS(_Sse);
TOMELET_CLASS_DRIVERS(_Sse2);
TOMELET_CLASS_DRIVERS(_Sse3);
TOMELET_CLASS_DRIVERS(_Ssse3);
TOMELET_CLASS_DRIVERS(_Sse41);
#undef TOMELET_CLASS_DRIVERS

}  // namespace tomelet
