// Cubic row and column passes of classes 1-5, and their vector loops. The classes evaluate
// the cubic of the class 0 passes in single precision, each in its own order of operations,
// which is part of its result: nothing here may be reassociated.
//
// A vector loop handles four samples (or pixels) per step with the same arithmetic in each
// lane; the lanes are independent, so it is written here one lane at a time.

#include <cstddef>
#include <cstdint>

#include "resample/support/Support.h"
#include "resample/separable/CubicArithmetic.h"
#include "resample/separable/CubicPasses.h"

namespace tomelet {
namespace {

using cubic::Coefficients;
using cubic::Store;

// 1/3 as the vector loops hold it: one unit in the last place below the float nearest 1/3.
constexpr float kThird = 0.3333333f;
// RoundingBias in single precision (0.50000012).
constexpr float kBias = static_cast<float>(RoundingBias);

struct SingleCoefficients {
  float c, d, b;
};

// Where the vector loops apply 1/3: after t - 1 (most loops) or to d (the row loops of
// class 1 and the float one-sample row loops of classes 2-5).
enum class Third { AfterTMinusOne, OnD };

template <Third F>
inline SingleCoefficients VectorCoefficients(float t) {
  const float c = t + 1.0f;
  const float d = (t * 0.5f) * c;
  const float b =
      F == Third::AfterTMinusOne ? ((t - 1.0f) * kThird) * d : (t - 1.0f) * (d * kThird);
  return {c, d, b};
}

inline float VectorRowCubic(const SingleCoefficients& k, float pm1, float p0, float p1,
                            float p2) {
  const float d1 = p0 - pm1;
  const float d2 = (p1 - p0) - d1;
  const float d3 = ((p2 - p1) - p1) + (p0 - d2);
  return (pm1 + k.c * d1) + (k.d * d2 + k.b * d3);
}

inline float VectorColumnCubic(const SingleCoefficients& k, float pm1, float p0, float p1,
                               float p2) {
  const float d1 = p0 - pm1;
  const float d2 = (p1 - p0) - d1;
  const float d3 = (p2 - d2) + ((p0 - p1) - p1);
  return (pm1 + k.c * d1) + (k.d * d2 + k.b * d3);
}

// The scalar remainders of classes 2-5: single precision, a true division by 3, and the
// association of the class 0 pass of the same kind.
inline SingleCoefficients ScalarCoefficients(float t) {
  const float c = t + 1.0f;
  const float d = (t * c) * 0.5f;
  const float b = ((t - 1.0f) * d) / 3.0f;
  return {c, d, b};
}

inline float ScalarRowCubic(const SingleCoefficients& k, float pm1, float p0, float p1,
                            float p2) {
  const float d1 = p0 - pm1;
  const float d2 = (p1 - p0) - d1;
  const float d3 = (((p0 - p1) - p1) + p2) - d2;
  return ((pm1 + k.b * d3) + k.d * d2) + k.c * d1;
}

inline float ScalarColumnCubic(const SingleCoefficients& k, float pm1, float p0, float p1,
                               float p2) {
  const float d1 = p0 - pm1;
  const float d2 = (p1 - p0) - d1;
  const float d3 = (((p2 - p1) - p1) + p0) - d2;
  return ((pm1 + k.b * d3) + k.d * d2) + k.c * d1;
}

// ---- Conversions of the vector loops: truncation, then saturation ----------------------

inline int32_t SaturateToInt16(int32_t v) { return v < -32768 ? -32768 : (v > 32767 ? 32767 : v); }

// The signed pack to 16 bits, then the unsigned pack to 8 (the indefinite value becomes 0).
inline uint8_t PackToUint8(int32_t v) {
  const int32_t s = SaturateToInt16(v);
  return static_cast<uint8_t>(s < 0 ? 0 : (s > 255 ? 255 : s));
}

// How a loop brings a 32-bit lane to 16 unsigned bits.
enum class To16u {
  // Unsigned saturation (and class 1's compares with 0 and 65535): the indefinite value
  // and every negative lane become 0.
  Saturate,
  // -32768 added in 32 bits (wrapping), signed saturation, 32768 added back per 16-bit
  // lane (wrapping): negative lanes become 0, but a lane within 32767 of INT32_MIN (the
  // indefinite value of NaN and overflow among them) wraps to the top and becomes 65535.
  Offset,
};

template <To16u F>
inline uint16_t PackToUint16(int32_t v) {
  if constexpr (F == To16u::Saturate) {
    return static_cast<uint16_t>(v < 0 ? 0 : (v > 65535 ? 65535 : v));
  } else {
    const auto shifted = static_cast<int32_t>(static_cast<uint32_t>(v) - 32768u);
    return static_cast<uint16_t>(SaturateToInt16(shifted) + 32768);
  }
}

template <typename T, To16u F>
inline T FinishLane(float v) {
  if constexpr (sizeof(T) == 4) {
    return v;
  } else {
    const int32_t n = TruncateFloatToInt32(v + kBias);
    if constexpr (sizeof(T) == 1) {
      return PackToUint8(n);
    } else {
      return PackToUint16<F>(n);
    }
  }
}

// Sample k of a run: consecutive, or three of every four (C3in4).
template <bool C3in4>
inline ptrdiff_t Place(int32_t k) {
  if constexpr (C3in4) {
    return 4 * static_cast<ptrdiff_t>(k / 3) + k % 3;
  } else {
    return k;
  }
}

// ---- Loops and remainders ------------------------------------------------------------------

// Pixels [0, n) of a row, each through the vector evaluation with its own fraction.
template <Third F, int Samples, typename T>
void RowLanes(const T* srcRow, int32_t n, int32_t stride, const int32_t* colOffsets,
              const float* colFractions, float* ringRow) {
  for (int32_t j = 0; j < n; ++j) {
    const SingleCoefficients k = VectorCoefficients<F>(colFractions[j]);
    const T* base = srcRow + colOffsets[j];
    float* out = ringRow + static_cast<ptrdiff_t>(j) * Samples;
    for (int32_t s = 0; s < Samples; ++s) {
      out[s] = VectorRowCubic(k, base[s - stride], base[s], base[s + stride],
                              base[s + 2 * stride]);
    }
  }
}

// One-sample pixels [from, width) in the scalar single-precision code.
template <typename T>
void RowRemainderSingle(const T* srcRow, int32_t from, int32_t width, const int32_t* colOffsets,
                        const float* colFractions, float* ringRow) {
  for (int32_t j = from; j < width; ++j) {
    const SingleCoefficients k = ScalarCoefficients(colFractions[j]);
    const T* base = srcRow + colOffsets[j];
    ringRow[j] = ScalarRowCubic(k, base[-1], base[0], base[1], base[2]);
  }
}

// Pixels [from, width) in the class 0 code.
template <int Samples, typename T>
void RowRemainderClassZero(const T* srcRow, int32_t from, int32_t width, int32_t stride,
                           const int32_t* colOffsets, const float* colFractions,
                           float* ringRow) {
  for (int32_t j = from; j < width; ++j) {
    cubic::RowPixel(srcRow + colOffsets[j], colFractions[j], Samples, stride,
                    ringRow + static_cast<ptrdiff_t>(j) * Samples);
  }
}

template <bool C3in4, To16u F, typename T>
void ColumnLanes(T* dstRow, int32_t n4, float rowFraction, const float* r0, const float* r1,
                 const float* r2, const float* r3) {
  const SingleCoefficients k = VectorCoefficients<Third::AfterTMinusOne>(rowFraction);
  for (int32_t i = 0; i < n4; ++i) {
    dstRow[Place<C3in4>(i)] = FinishLane<T, F>(VectorColumnCubic(k, r0[i], r1[i], r2[i], r3[i]));
  }
}

// Samples [from, count) of a run in the scalar single-precision code; an integer result is
// widened to double for the bias and the truncation, as class 0 does.
template <bool C3in4, typename T>
void ColumnRemainderSingle(T* dstRow, int32_t from, int32_t count, float rowFraction,
                           const float* r0, const float* r1, const float* r2,
                           const float* r3) {
  const SingleCoefficients k = ScalarCoefficients(rowFraction);
  for (int32_t i = from; i < count; ++i) {
    const float v = ScalarColumnCubic(k, r0[i], r1[i], r2[i], r3[i]);
    dstRow[Place<C3in4>(i)] = Store<T>::From(static_cast<double>(v));
  }
}

// Samples [from, count) in the class 0 code with the given coefficients.
template <bool C3in4, typename T>
void ColumnRemainderClassZero(T* dstRow, int32_t from, int32_t count, const Coefficients& k,
                              const float* r0, const float* r1, const float* r2,
                              const float* r3) {
  for (int32_t i = from; i < count; ++i) {
    dstRow[Place<C3in4>(i)] = Store<T>::From(cubic::ColumnCubic(k, r0[i], r1[i], r2[i], r3[i]));
  }
}

// The vector part of a row or run: a multiple of 4, run only when it is at least 4.
inline int32_t VectorPart(int32_t count) { return count >= 4 ? count & ~3 : 0; }

// The float C3in4 column pass of classes 2-5: the association of the class 0 pass of that
// name, in single precision throughout.
void ColumnC3in4FloatSingle(float* dstRow, int32_t dstWidth, float rowFraction, const float* r0,
                            const float* r1, const float* r2, const float* r3) {
  const SingleCoefficients k = ScalarCoefficients(rowFraction);
  for (int32_t x = 0; x < dstWidth; ++x) {
    for (int32_t s = 0; s < 3; ++s) {
      const ptrdiff_t at = static_cast<ptrdiff_t>(x) * 3 + s;
      const float pm1 = r0[at], p0 = r1[at], p1 = r2[at], p2 = r3[at];
      const float d1 = p0 - pm1;
      const float d2 = (p1 - d1) - p0;
      const float d3 = (((p2 - d2) - p1) - p1) + p0;
      dstRow[static_cast<ptrdiff_t>(x) * 4 + s] = ((d3 * k.b + d2 * k.d) + d1 * k.c) + pm1;
    }
  }
}

}  // namespace

// ---- Class 1: vector loops for the first multiple of four, class 0 code for the rest --------

#define TOMELET_CUBIC_SSE(T, tag, to16u)                                                     \
  void CubicRowLoop_##tag##_C4_Sse(const T* srcRow, int32_t n4, const int32_t* colOffsets,   \
                                   const float* colFractions, float* ringRow) {              \
    RowLanes<Third::OnD, 4>(srcRow, n4, 4, colOffsets, colFractions, ringRow);               \
  }                                                                                          \
  void CubicRowLoop_##tag##_C3_Sse(const T* srcRow, int32_t n4, int32_t channels,            \
                                   const int32_t* colOffsets, const float* colFractions,     \
                                   float* ringRow) {                                         \
    RowLanes<Third::OnD, 3>(srcRow, n4, channels, colOffsets, colFractions, ringRow);        \
  }                                                                                          \
  void CubicRowLoop_##tag##_C1_Sse(const T* srcRow, int32_t n4, const int32_t* colOffsets,   \
                                   const float* colFractions, float* ringRow) {              \
    RowLanes<Third::OnD, 1>(srcRow, n4, 1, colOffsets, colFractions, ringRow);               \
  }                                                                                          \
  void CubicColumnLoop_##tag##_Sse(T* dstRow, int32_t n4, float rowFraction,                 \
                                   const float* ring0, const float* ring1,                   \
                                   const float* ring2, const float* ring3) {                 \
    ColumnLanes<false, To16u::Saturate>(dstRow, n4, rowFraction, ring0, ring1, ring2,       \
                                        ring3);                                              \
  }                                                                                          \
  void CubicRowPass_##tag##_C4_Sse(const T* srcRow, int32_t dstWidth,                        \
                                   const int32_t* colOffsets, const float* colFractions,     \
                                   float* ringRow) {                                         \
    const int32_t n4 = VectorPart(dstWidth);                                                 \
    if (n4 > 0) CubicRowLoop_##tag##_C4_Sse(srcRow, n4, colOffsets, colFractions, ringRow);  \
    RowRemainderClassZero<4>(srcRow, n4, dstWidth, 4, colOffsets, colFractions, ringRow);    \
  }                                                                                          \
  void CubicRowPass_##tag##_C3_Sse(const T* srcRow, int32_t dstWidth, int32_t channels,      \
                                   const int32_t* colOffsets, const float* colFractions,     \
                                   float* ringRow) {                                         \
    const int32_t n4 = VectorPart(dstWidth);                                                 \
    if (n4 > 0) {                                                                            \
      CubicRowLoop_##tag##_C3_Sse(srcRow, n4, channels, colOffsets, colFractions, ringRow);  \
    }                                                                                        \
    RowRemainderClassZero<3>(srcRow, n4, dstWidth, channels, colOffsets, colFractions,       \
                             ringRow);                                                       \
  }                                                                                          \
  void CubicRowPass_##tag##_C1_Sse(const T* srcRow, int32_t dstWidth,                        \
                                   const int32_t* colOffsets, const float* colFractions,     \
                                   float* ringRow) {                                         \
    const int32_t n4 = VectorPart(dstWidth);                                                 \
    if (n4 > 0) CubicRowLoop_##tag##_C1_Sse(srcRow, n4, colOffsets, colFractions, ringRow);  \
    RowRemainderClassZero<1>(srcRow, n4, dstWidth, 1, colOffsets, colFractions, ringRow);    \
  }                                                                                          \
  void CubicColumnPass_##tag##_Sse(T* dstRow, int32_t length, float rowFraction,             \
                                   const float* ring0, const float* ring1,                   \
                                   const float* ring2, const float* ring3) {                 \
    const int32_t n4 = VectorPart(length);                                                   \
    if (n4 > 0) {                                                                            \
      CubicColumnLoop_##tag##_Sse(dstRow, n4, rowFraction, ring0, ring1, ring2, ring3);      \
    }                                                                                        \
    ColumnRemainderClassZero<false>(dstRow, n4, length, cubic::ColumnCoefficients(rowFraction), \
                                    ring0, ring1, ring2, ring3);                             \
  }
TOMELET_CUBIC_SSE(uint8_t, 8u, Saturate)
TOMELET_CUBIC_SSE(uint16_t, 16u, Saturate)
TOMELET_CUBIC_SSE(float, 32f, Saturate)
#undef TOMELET_CUBIC_SSE

// After the vector loop has run, the remainder of these two passes uses c and d rounded to
// single precision as well as b.
#define TOMELET_CUBIC_C3IN4_SSE(T, tag)                                                      \
  void CubicColumnLoop_##tag##_C3in4_Sse(T* dstRow, int32_t n4, float rowFraction,           \
                                         const float* ring0, const float* ring1,             \
                                         const float* ring2, const float* ring3) {           \
    ColumnLanes<true, To16u::Offset>(dstRow, n4, rowFraction, ring0, ring1, ring2, ring3);   \
  }                                                                                          \
  void CubicColumnPass_##tag##_C3in4_Sse(T* dstRow, int32_t dstWidth, float rowFraction,     \
                                         const float* ring0, const float* ring1,             \
                                         const float* ring2, const float* ring3) {           \
    const int32_t count = 3 * dstWidth;                                                      \
    const int32_t n4 = VectorPart(count);                                                    \
    Coefficients k = cubic::ColumnCoefficients(rowFraction);                                 \
    if (n4 > 0) {                                                                            \
      CubicColumnLoop_##tag##_C3in4_Sse(dstRow, n4, rowFraction, ring0, ring1, ring2, ring3); \
      k.c = static_cast<float>(k.c);                                                         \
      k.d = static_cast<float>(k.d);                                                         \
    }                                                                                        \
    ColumnRemainderClassZero<true>(dstRow, n4, count, k, ring0, ring1, ring2, ring3);        \
  }
TOMELET_CUBIC_C3IN4_SSE(uint8_t, 8u)
TOMELET_CUBIC_C3IN4_SSE(uint16_t, 16u)
#undef TOMELET_CUBIC_C3IN4_SSE

void CubicColumnPass_32f_C3in4_Sse(float* dstRow, int32_t dstWidth, float rowFraction,
                                   const float* ring0, const float* ring1, const float* ring2,
                                   const float* ring3) {
  CubicColumnPass_32f_C3in4(dstRow, dstWidth, rowFraction, ring0, ring1, ring2, ring3);
}

// ---- Classes 2-5: single precision throughout ------------------------------------------------
// They differ in how a 16-bit column lane is saturated (classes 2-4 by the offset, class 5
// unsigned) and in how their vector code widens bytes, which does not change a result.

#define TOMELET_CUBIC_VECTOR_TYPE(T, tag, sfx, to16u, rowThird)                              \
  void CubicRowLoop_##tag##_C1##sfx(const T* srcRow, int32_t n4, const int32_t* colOffsets,  \
                                    const float* colFractions, float* ringRow) {             \
    RowLanes<Third::rowThird, 1>(srcRow, n4, 1, colOffsets, colFractions, ringRow);          \
  }                                                                                          \
  void CubicColumnLoop_##tag##sfx(T* dstRow, int32_t n4, float rowFraction,                  \
                                  const float* ring0, const float* ring1,                    \
                                  const float* ring2, const float* ring3) {                  \
    ColumnLanes<false, To16u::to16u>(dstRow, n4, rowFraction, ring0, ring1, ring2, ring3);   \
  }                                                                                          \
  /* One pixel per step with its samples in the lanes; no remainder. */                      \
  void CubicRowPass_##tag##_C4##sfx(const T* srcRow, int32_t dstWidth,                       \
                                    const int32_t* colOffsets, const float* colFractions,    \
                                    float* ringRow) {                                        \
    RowLanes<Third::AfterTMinusOne, 4>(srcRow, dstWidth, 4, colOffsets, colFractions,        \
                                       ringRow);                                             \
  }                                                                                          \
  /* The pixel stride is 4 when channels is 4 and 3 for any other value. */                  \
  void CubicRowPass_##tag##_C3##sfx(const T* srcRow, int32_t dstWidth, int32_t channels,     \
                                    const int32_t* colOffsets, const float* colFractions,    \
                                    float* ringRow) {                                        \
    RowLanes<Third::AfterTMinusOne, 3>(srcRow, dstWidth, channels == 4 ? 4 : 3, colOffsets,  \
                                       colFractions, ringRow);                               \
  }                                                                                          \
  void CubicRowPass_##tag##_C1##sfx(const T* srcRow, int32_t dstWidth,                       \
                                    const int32_t* colOffsets, const float* colFractions,    \
                                    float* ringRow) {                                        \
    const int32_t n4 = VectorPart(dstWidth);                                                 \
    if (n4 > 0) CubicRowLoop_##tag##_C1##sfx(srcRow, n4, colOffsets, colFractions, ringRow); \
    RowRemainderSingle(srcRow, n4, dstWidth, colOffsets, colFractions, ringRow);             \
  }                                                                                          \
  void CubicColumnPass_##tag##sfx(T* dstRow, int32_t length, float rowFraction,              \
                                  const float* ring0, const float* ring1,                    \
                                  const float* ring2, const float* ring3) {                  \
    const int32_t n4 = VectorPart(length);                                                   \
    if (n4 > 0) {                                                                            \
      CubicColumnLoop_##tag##sfx(dstRow, n4, rowFraction, ring0, ring1, ring2, ring3);       \
    }                                                                                        \
    ColumnRemainderSingle<false>(dstRow, n4, length, rowFraction, ring0, ring1, ring2,       \
                                 ring3);                                                     \
  }

#define TOMELET_CUBIC_VECTOR_C3IN4(T, tag, sfx, to16u)                                       \
  void CubicColumnLoop_##tag##_C3in4##sfx(T* dstRow, int32_t n4, float rowFraction,          \
                                          const float* ring0, const float* ring1,            \
                                          const float* ring2, const float* ring3) {          \
    ColumnLanes<true, To16u::to16u>(dstRow, n4, rowFraction, ring0, ring1, ring2, ring3);    \
  }                                                                                          \
  void CubicColumnPass_##tag##_C3in4##sfx(T* dstRow, int32_t dstWidth, float rowFraction,    \
                                          const float* ring0, const float* ring1,            \
                                          const float* ring2, const float* ring3) {          \
    const int32_t count = 3 * dstWidth;                                                      \
    const int32_t n4 = VectorPart(count);                                                    \
    if (n4 > 0) {                                                                            \
      CubicColumnLoop_##tag##_C3in4##sfx(dstRow, n4, rowFraction, ring0, ring1, ring2,       \
                                         ring3);                                             \
    }                                                                                        \
    ColumnRemainderSingle<true>(dstRow, n4, count, rowFraction, ring0, ring1, ring2, ring3); \
  }

#define TOMELET_CUBIC_VECTOR_CLASS(sfx, to16u)                                               \
  TOMELET_CUBIC_VECTOR_TYPE(uint8_t, 8u, sfx, to16u, AfterTMinusOne)                         \
  TOMELET_CUBIC_VECTOR_TYPE(uint16_t, 16u, sfx, to16u, AfterTMinusOne)                       \
  TOMELET_CUBIC_VECTOR_TYPE(float, 32f, sfx, to16u, OnD)                                     \
  TOMELET_CUBIC_VECTOR_C3IN4(uint8_t, 8u, sfx, to16u)                                        \
  TOMELET_CUBIC_VECTOR_C3IN4(uint16_t, 16u, sfx, to16u)                                      \
  void CubicColumnPass_32f_C3in4##sfx(float* dstRow, int32_t dstWidth, float rowFraction,    \
                                      const float* ring0, const float* ring1,                \
                                      const float* ring2, const float* ring3) {              \
    ColumnC3in4FloatSingle(dstRow, dstWidth, rowFraction, ring0, ring1, ring2, ring3);       \
  }
TOMELET_CUBIC_VECTOR_CLASS(_Sse2, Offset)
TOMELET_CUBIC_VECTOR_CLASS(_Sse3, Offset)
TOMELET_CUBIC_VECTOR_CLASS(_Ssse3, Offset)
TOMELET_CUBIC_VECTOR_CLASS(_Sse41, Saturate)
#undef TOMELET_CUBIC_VECTOR_CLASS
#undef TOMELET_CUBIC_VECTOR_C3IN4
#undef TOMELET_CUBIC_VECTOR_TYPE

}  // namespace tomelet
