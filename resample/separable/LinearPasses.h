/*
 * Declares the separable linear filter's entry points for 8u, 16u, 16s and 32f samples. Row passes
 * interpolate one source row horizontally into a ring row, and column passes blend an upper and a
 * lower ring row into one destination row. Class 0 has no suffix, class 1 uses _Sse, and classes 2
 * to 5 use _Sse2, _Sse3, _Ssse3 and _Sse41. Macros generate the declarations, which must keep the
 * signatures defined in LinearPasses.cpp, and each macro is undefined right after its use. Row and
 * column passes of one type share the ring type R and its scale.
 */
#pragma once
// Row and column passes of the linear filter, class 0. 8u, 16u and 16s run in 14-bit
// fixed point (16384 is 1.0); 8u ring rows carry 6 extra fractional bits (64 x value).
// 32f runs with double intermediates, rounded to float when stored.

#include <cstdint>

#include "resample/support/ResampleTypes.h"

namespace tomelet {

// The class 0 fixed-point set for sample type T and ring type R. It has three row passes taking
// WeightPair column weights and two column passes taking an int32 row weight, which is the lower
// row's share.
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
// 8u rows go to an int16 ring, 16u rows stay in uint16 and 16s rows in int16.
TOMELET_LINEAR_PASSES(uint8_t, int16_t, 8u)
TOMELET_LINEAR_PASSES(uint16_t, uint16_t, 16u)
TOMELET_LINEAR_PASSES(int16_t, int16_t, 16s)
#undef TOMELET_LINEAR_PASSES

void LinearRowPass_32f_C4(const float* srcRow, int32_t dstWidth, const int32_t* colOffsets,
                          const float* colWeights, float* ringRow);
// channels sets the source pixel stride, while three samples per pixel are read and packed into
// the ring.
void LinearRowPass_32f_C3(const float* srcRow, int32_t dstWidth, int32_t channels,
                          const int32_t* colOffsets, const float* colWeights, float* ringRow);
void LinearRowPass_32f_C1(const float* srcRow, int32_t dstWidth, const int32_t* colOffsets,
                          const float* colWeights, float* ringRow);
// length counts single samples, so packed rows pass the pixel width times the samples per pixel.
void LinearColumnPass_32f(float* dstRow, int32_t length, float rowWeight, const float* upperRow,
                          const float* lowerRow);
// dstWidth counts pixels; three samples are written into each four-sample destination pixel and
// the fourth is left unchanged.
void LinearColumnPass_32f_C3in4(float* dstRow, int32_t dstWidth, float rowWeight,
                                const float* upperRow, const float* lowerRow);

// ---- Classes 1-5 ----------------------------------------------------------------------------
// Fixed point: the class 0 results (the 8u and 16s C3 row passes take the right pixel 4
// samples after the left when channels is 4, else 3). Float: single precision. Shared
// members keep the lower class's name: class 1 runs the class 0 passes but for two float
// ones, class 3 runs class 2's float C4 and C3 row passes, class 5 class 4's 16u C3 row pass.

#define TOMELET_LINEAR_FIXED(T, R, tag, sfx)                                                 \
  void LinearRowPass_##tag##_C4##sfx(const T* srcRow, int32_t dstWidth,                      \
                                     const int32_t* colOffsets, const WeightPair* colWeights, \
                                     R* ringRow);                                            \
  void LinearRowPass_##tag##_C1##sfx(const T* srcRow, int32_t dstWidth,                      \
                                     const int32_t* colOffsets, const WeightPair* colWeights, \
                                     R* ringRow);                                            \
  void LinearColumnPass_##tag##sfx(T* dstRow, int32_t length, int32_t rowWeight,             \
                                   const R* upperRow, const R* lowerRow);                    \
  void LinearColumnPass_##tag##_C3in4##sfx(T* dstRow, int32_t dstWidth, int32_t rowWeight,   \
                                           const R* upperRow, const R* lowerRow);
// Kept apart from TOMELET_LINEAR_FIXED so the 16u C3 row pass can be declared for fewer suffixes
// than the 8u and 16s ones.
#define TOMELET_LINEAR_FIXED_C3(T, R, tag, sfx)                                              \
  void LinearRowPass_##tag##_C3##sfx(const T* srcRow, int32_t dstWidth, int32_t channels,    \
                                     const int32_t* colOffsets, const WeightPair* colWeights, \
                                     R* ringRow);
// Float C4 and C3 row passes, declared only for _Sse2, _Ssse3 and _Sse41.
#define TOMELET_LINEAR_FLOAT_ROWS(sfx)                                                       \
  void LinearRowPass_32f_C4##sfx(const float* srcRow, int32_t dstWidth,                      \
                                 const int32_t* colOffsets, const float* colWeights,         \
                                 float* ringRow);                                            \
  void LinearRowPass_32f_C3##sfx(const float* srcRow, int32_t dstWidth, int32_t channels,    \
                                 const int32_t* colOffsets, const float* colWeights,         \
                                 float* ringRow);
// Float C1 row pass and flat column pass; _Sse uses only this macro, so class 1 declares just
// these two.
#define TOMELET_LINEAR_FLOAT(sfx)                                                            \
  void LinearRowPass_32f_C1##sfx(const float* srcRow, int32_t dstWidth,                      \
                                 const int32_t* colOffsets, const float* colWeights,         \
                                 float* ringRow);                                            \
  void LinearColumnPass_32f##sfx(float* dstRow, int32_t length, float rowWeight,             \
                                 const float* upperRow, const float* lowerRow);
#define TOMELET_LINEAR_FLOAT_C3IN4(sfx)                                                      \
  void LinearColumnPass_32f_C3in4##sfx(float* dstRow, int32_t dstWidth, float rowWeight,     \
                                       const float* upperRow, const float* lowerRow);
// The full class 2-5 set for one suffix, without the 16u C3 row pass and the float C4 and C3 row
// passes.
#define TOMELET_LINEAR_CLASS(sfx)                                                            \
  TOMELET_LINEAR_FIXED(uint8_t, int16_t, 8u, sfx)                                            \
  TOMELET_LINEAR_FIXED(uint16_t, uint16_t, 16u, sfx)                                         \
  TOMELET_LINEAR_FIXED(int16_t, int16_t, 16s, sfx)                                           \
  TOMELET_LINEAR_FIXED_C3(uint8_t, int16_t, 8u, sfx)                                         \
  TOMELET_LINEAR_FIXED_C3(int16_t, int16_t, 16s, sfx)                                        \
  TOMELET_LINEAR_FLOAT(sfx)                                                                  \
  TOMELET_LINEAR_FLOAT_C3IN4(sfx)
// Each later line declares a member only for the suffixes that define it, so a name such as
// LinearRowPass_16u_C3_Sse41 is not declared at all.
TOMELET_LINEAR_FLOAT(_Sse)
TOMELET_LINEAR_CLASS(_Sse2)
TOMELET_LINEAR_CLASS(_Sse3)
TOMELET_LINEAR_CLASS(_Ssse3)
TOMELET_LINEAR_CLASS(_Sse41)
TOMELET_LINEAR_FIXED_C3(uint16_t, uint16_t, 16u, _Sse2)
TOMELET_LINEAR_FIXED_C3(uint16_t, uint16_t, 16u, _Sse3)
TOMELET_LINEAR_FIXED_C3(uint16_t, uint16_t, 16u, _Ssse3)
TOMELET_LINEAR_FLOAT_ROWS(_Sse2)
TOMELET_LINEAR_FLOAT_ROWS(_Ssse3)
TOMELET_LINEAR_FLOAT_ROWS(_Sse41)
#undef TOMELET_LINEAR_CLASS
#undef TOMELET_LINEAR_FLOAT_C3IN4
#undef TOMELET_LINEAR_FLOAT
#undef TOMELET_LINEAR_FLOAT_ROWS
#undef TOMELET_LINEAR_FIXED_C3
#undef TOMELET_LINEAR_FIXED

}  // namespace tomelet
