#pragma once
// Row and column passes of the cubic filter, class 0: the cubic through four equally
// spaced samples (positions -1, 0, 1, 2) in Newton's forward-difference form, in double
// precision, ring rows in float.

#include <cstdint>

namespace tomelet {

#define TOMELET_CUBIC_PASSES(T, tag)                                                         \
  void CubicRowPass_##tag##_C4(const T* srcRow, int32_t dstWidth, const int32_t* colOffsets,  \
                               const float* colFractions, float* ringRow);                   \
  void CubicRowPass_##tag##_C3(const T* srcRow, int32_t dstWidth, int32_t channels,          \
                               const int32_t* colOffsets, const float* colFractions,         \
                               float* ringRow);                                              \
  void CubicRowPass_##tag##_C1(const T* srcRow, int32_t dstWidth, const int32_t* colOffsets,  \
                               const float* colFractions, float* ringRow);                   \
  void CubicColumnPass_##tag(T* dstRow, int32_t length, float rowFraction, const float* ring0, \
                             const float* ring1, const float* ring2, const float* ring3);    \
  void CubicColumnPass_##tag##_C3in4(T* dstRow, int32_t dstWidth, float rowFraction,         \
                                     const float* ring0, const float* ring1,                 \
                                     const float* ring2, const float* ring3);
TOMELET_CUBIC_PASSES(uint8_t, 8u)
TOMELET_CUBIC_PASSES(uint16_t, 16u)
TOMELET_CUBIC_PASSES(float, 32f)
#undef TOMELET_CUBIC_PASSES

}  // namespace tomelet
