#pragma once
// The drivers' bodies, shared by every processor class: a class is the record of the
// tables and weight function it consults (ResampleClassMembers). Also what tests need to
// watch a driver work: the request record and the geometry it derives.

#include <cstdint>

#include "resample/support/ResampleTypes.h"
#include "resample/core/RowManagers.h"

namespace tomelet {

struct GeneralRequest {
  const void* src;
  int32_t srcWidth, srcHeight, srcStep;
  int32_t roiX, roiY, roiWidth, roiHeight;
  void* dst;
  int32_t dstStep, dstWidth, dstHeight;
  double xFactor, yFactor, xShift, yShift;
  int32_t channels, layout, sampleType, planar, interpolation, factorsAreScales;
};

ResampleStatus ResizeGeneralWith(const ResampleClassMembers& members, const GeneralRequest& r);

ResampleStatus ResizeSuperSampleWith(const ResampleClassMembers& members, const void* src,
                                     int32_t srcWidth, int32_t srcHeight, int32_t srcStep,
                                     int32_t roiX, int32_t roiY, int32_t roiWidth,
                                     int32_t roiHeight, void* dst, int32_t dstStep,
                                     int32_t dstWidth, int32_t dstHeight, double xFactor,
                                     double yFactor, int32_t channels, int32_t layout,
                                     int32_t sampleType, int32_t planar);

// The filter after lowering by the whole source image's size (16 -> 4 below 8 pixels,
// 4 -> 2 below 4, anything -> 1 below 2).
int32_t LowerInterpolation(int32_t interpolation, int32_t srcWidth, int32_t srcHeight);

// Destination extent in one direction for scale factors: the produced count (1 ... limit),
// or 0 when not one pixel would be produced.
int32_t OutputExtent(int32_t clipped, double factor, int32_t limit);

}  // namespace tomelet
