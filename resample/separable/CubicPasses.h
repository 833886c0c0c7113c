#pragma once
// Row and column passes of the cubic filter: the cubic through four equally spaced samples
// (positions -1, 0, 1, 2) in Newton's forward-difference form, ring rows in float. Class 0
// evaluates in double precision; classes 1-5 in single precision, each in its own order.

#include <cstdint>

namespace tomelet {

#define TOMELET_CUBIC_PASSES(T, tag, sfx)                                                     \
  void CubicRowPass_##tag##_C4##sfx(const T* srcRow, int32_t dstWidth,                       \
                                    const int32_t* colOffsets, const float* colFractions,    \
                                    float* ringRow);                                         \
  void CubicRowPass_##tag##_C3##sfx(const T* srcRow, int32_t dstWidth, int32_t channels,     \
                                    const int32_t* colOffsets, const float* colFractions,    \
                                    float* ringRow);                                         \
  void CubicRowPass_##tag##_C1##sfx(const T* srcRow, int32_t dstWidth,                       \
                                    const int32_t* colOffsets, const float* colFractions,    \
                                    float* ringRow);                                         \
  void CubicColumnPass_##tag##sfx(T* dstRow, int32_t length, float rowFraction,              \
                                  const float* ring0, const float* ring1, const float* ring2, \
                                  const float* ring3);                                       \
  void CubicColumnPass_##tag##_C3in4##sfx(T* dstRow, int32_t dstWidth, float rowFraction,    \
                                          const float* ring0, const float* ring1,            \
                                          const float* ring2, const float* ring3);
#define TOMELET_CUBIC_CLASS_PASSES(sfx)                                                      \
  TOMELET_CUBIC_PASSES(uint8_t, 8u, sfx)                                                     \
  TOMELET_CUBIC_PASSES(uint16_t, 16u, sfx)                                                   \
  TOMELET_CUBIC_PASSES(float, 32f, sfx)
TOMELET_CUBIC_CLASS_PASSES()
TOMELET_CUBIC_CLASS_PASSES(_Sse)
TOMELET_CUBIC_CLASS_PASSES(_Sse2)
TOMELET_CUBIC_CLASS_PASSES(_Sse3)
TOMELET_CUBIC_CLASS_PASSES(_Ssse3)
TOMELET_CUBIC_CLASS_PASSES(_Sse41)
#undef TOMELET_CUBIC_CLASS_PASSES
#undef TOMELET_CUBIC_PASSES

// The vector loops of classes 1-5: each serves the pass of its kind and class, over n4 (a
// multiple of 4, at least 4) samples or pixels. Column loops: (dstRow, n4, rowFraction,
// ring0 ... ring3); one-sample row loops, and class 1's four- and three-sample row loops
// (these with channels after n4): (srcRow, n4, colOffsets, colFractions, ringRow).
#define TOMELET_CUBIC_LOOPS(T, tag, sfx)                                                      \
  void CubicColumnLoop_##tag##sfx(T* dstRow, int32_t n4, float rowFraction,                  \
                                  const float* ring0, const float* ring1, const float* ring2, \
                                  const float* ring3);                                       \
  void CubicRowLoop_##tag##_C1##sfx(const T* srcRow, int32_t n4, const int32_t* colOffsets,  \
                                    const float* colFractions, float* ringRow);
#define TOMELET_CUBIC_LOOPS_C3IN4(T, tag, sfx)                                                \
  void CubicColumnLoop_##tag##_C3in4##sfx(T* dstRow, int32_t n4, float rowFraction,          \
                                          const float* ring0, const float* ring1,            \
                                          const float* ring2, const float* ring3);
#define TOMELET_CUBIC_CLASS_LOOPS(sfx)                                                       \
  TOMELET_CUBIC_LOOPS(uint8_t, 8u, sfx)                                                      \
  TOMELET_CUBIC_LOOPS(uint16_t, 16u, sfx)                                                    \
  TOMELET_CUBIC_LOOPS(float, 32f, sfx)                                                       \
  TOMELET_CUBIC_LOOPS_C3IN4(uint8_t, 8u, sfx)                                                \
  TOMELET_CUBIC_LOOPS_C3IN4(uint16_t, 16u, sfx)
TOMELET_CUBIC_CLASS_LOOPS(_Sse)
TOMELET_CUBIC_CLASS_LOOPS(_Sse2)
TOMELET_CUBIC_CLASS_LOOPS(_Sse3)
TOMELET_CUBIC_CLASS_LOOPS(_Ssse3)
TOMELET_CUBIC_CLASS_LOOPS(_Sse41)
#undef TOMELET_CUBIC_CLASS_LOOPS
#undef TOMELET_CUBIC_LOOPS_C3IN4
#undef TOMELET_CUBIC_LOOPS

#define TOMELET_CUBIC_ROW_LOOPS_SSE(T, tag)                                                   \
  void CubicRowLoop_##tag##_C4_Sse(const T* srcRow, int32_t n4, const int32_t* colOffsets,   \
                                   const float* colFractions, float* ringRow);               \
  void CubicRowLoop_##tag##_C3_Sse(const T* srcRow, int32_t n4, int32_t channels,            \
                                   const int32_t* colOffsets, const float* colFractions,     \
                                   float* ringRow);
TOMELET_CUBIC_ROW_LOOPS_SSE(uint8_t, 8u)
TOMELET_CUBIC_ROW_LOOPS_SSE(uint16_t, 16u)
TOMELET_CUBIC_ROW_LOOPS_SSE(float, 32f)
#undef TOMELET_CUBIC_ROW_LOOPS_SSE

}  // namespace tomelet
