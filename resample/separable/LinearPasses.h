#pragma once
// Row and column passes of the linear filter, class 0. 8u, 16u and 16s run in 14-bit
// fixed point (16384 is 1.0); 8u ring rows carry 6 extra fractional bits (64 x value).
// 32f runs with double intermediates, rounded to float when stored.

#include <cstdint>

#include "resample/core/ResampleTypes.h"

namespace tomelet {

#define TOMELET_LINEAR_PASSES(T, R, tag)                                                     \
  void LinearRowPass_##tag##_C4(const T* srcRow, int32_t dstWidth, const int32_t* colOffsets, \
                                const WeightPair* colWeights, R* ringRow);                   \
  void LinearRowPass_##tag##_C3(const T* srcRow, int32_t dstWidth, int32_t channels,         \
                                const int32_t* colOffsets, const WeightPair* colWeights,     \
                                R* ringRow);                                                 \
  void LinearRowPass_##tag##_C1(const T* srcRow, int32_t dstWidth, const int32_t* colOffsets, \
                                const WeightPair* colWeights, R* ringRow);                   \
  void LinearColumnPass_##tag(T* dstRow, int32_t length, int32_t rowWeight, const R* upperRow, \
                              const R* lowerRow);                                            \
  void LinearColumnPass_##tag##_C3in4(T* dstRow, int32_t dstWidth, int32_t rowWeight,        \
                                      const R* upperRow, const R* lowerRow);
TOMELET_LINEAR_PASSES(uint8_t, int16_t, 8u)
TOMELET_LINEAR_PASSES(uint16_t, uint16_t, 16u)
TOMELET_LINEAR_PASSES(int16_t, int16_t, 16s)
#undef TOMELET_LINEAR_PASSES

void LinearRowPass_32f_C4(const float* srcRow, int32_t dstWidth, const int32_t* colOffsets,
                          const float* colWeights, float* ringRow);
void LinearRowPass_32f_C3(const float* srcRow, int32_t dstWidth, int32_t channels,
                          const int32_t* colOffsets, const float* colWeights, float* ringRow);
void LinearRowPass_32f_C1(const float* srcRow, int32_t dstWidth, const int32_t* colOffsets,
                          const float* colWeights, float* ringRow);
void LinearColumnPass_32f(float* dstRow, int32_t length, float rowWeight, const float* upperRow,
                          const float* lowerRow);
void LinearColumnPass_32f_C3in4(float* dstRow, int32_t dstWidth, float rowWeight,
                                const float* upperRow, const float* lowerRow);

}  // namespace tomelet
