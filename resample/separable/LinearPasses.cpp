// Linear row and column passes, class 0.

#include "resample/separable/LinearPasses.h"

#include <cstddef>

namespace tomelet {
namespace {

// Fixed-point budget: weights are 14 bits (16384 = 1.0), so p0 x w0 + p1 x w1 stays below
// 2^30 for 16-bit samples and every sum fits int32. The 8u row pass keeps 64 x the value
// (shift 8 = 14 - 6) so the column pass divides by 2^20 = 16384 x 64 once.
struct Fixed8u {
  // The row pass keeps the sum scaled by 2^14 / 2^8 = 64, with 128 = 2^7 rounding half up. For
  // example, p0 = 100, p1 = 200 and w0 = w1 = 8192 give 2457600 + 128 = 2457728, which shifts to
  // 9600 = 150 x 64. The largest 8u ring value, 255 x 64 = 16320, fits the int16 ring type.
  static constexpr int32_t kRowRound = 128, kRowShift = 8;
  // The column pass removes both scales in one shift, and 0x80000 is half of 2^20. For example,
  // upper 9600 (150 x 64) weighted 12288 and lower 6400 (100 x 64) weighted 4096 give 117964800 +
  // 26214400 + 524288 = 144703488, which shifts to 138, the half-up rounding of 137.5.
  static constexpr int32_t kColRound = 0x80000, kColShift = 20;
};
// 16u and 16s ring rows hold values at the sample's own scale, so each row pass result is already
// a sample value and the column pass applies the same 14-bit half-up rounding again.
struct Fixed16 {
  static constexpr int32_t kRowRound = 8192, kRowShift = 14;
  static constexpr int32_t kColRound = 8192, kColShift = 14;
};

// Right shift of a possibly negative sum rounds toward minus infinity, so the rounding is
// half up for every sign.
template <typename T, typename R, typename Fx>
void RowPassFixed(const T* srcRow, int32_t dstWidth, int32_t samples, int32_t stride,
                  const int32_t* colOffsets, const WeightPair* colWeights, R* ringRow) {
  // For destination pixel j, colOffsets[j] is the sample offset of its left source pixel, and the
  // right pixel starts stride samples later. Results are written densely, samples values per
  // pixel, so a ring row holds dstWidth x samples values whatever the source pixel stride is.
  for (int32_t j = 0; j < dstWidth; ++j) {
    const T* p = srcRow + colOffsets[j];
    const int32_t w0 = colWeights[j].w0, w1 = colWeights[j].w1;
    R* out = ringRow + static_cast<ptrdiff_t>(j) * samples;
    for (int32_t c = 0; c < samples; ++c) {
      // T is promoted to int before the products, and the cast to R keeps only the rounded result.
      // A 16s example: p0 = -3, p1 = -2 and equal weights 8192 give -40960 + 8192 = -32768, which
      // shifts to -2, so -2.5 becomes -2.
      out[c] = static_cast<R>((p[c] * w0 + p[c + stride] * w1 + Fx::kRowRound) >> Fx::kRowShift);
    }
  }
}

// For each of count destination pixels, blends samples values of the upper ring row and the lower
// ring row. Ring rows are read densely while the destination advances by dstStride, so samples 3
// with dstStride 4 fills three samples of each four-sample pixel and leaves the fourth as it was.
template <typename T, typename R, typename Fx>
void ColumnPassFixed(T* dstRow, int32_t count, int32_t dstStride, int32_t samples,
                     int32_t rowWeight, const R* upperRow, const R* lowerRow) {
  // rowWeight is the lower row's share, and the upper row gets the rest of the fixed-point unit,
  // so rowWeight 0 reproduces the upper row.
  const int32_t wu = FixedPointOne - rowWeight;
  for (int32_t x = 0; x < count; ++x) {
    T* out = dstRow + static_cast<ptrdiff_t>(x) * dstStride;
    const R* u = upperRow + static_cast<ptrdiff_t>(x) * samples;
    const R* l = lowerRow + static_cast<ptrdiff_t>(x) * samples;
    for (int32_t c = 0; c < samples; ++c) {
      out[c] = static_cast<T>((wu * u[c] + rowWeight * l[c] + Fx::kColRound) >> Fx::kColShift);
    }
  }
}

// Same layout as the fixed row pass, but colWeights[j] is a single fraction toward the right
// pixel, giving p0 + (p1 - p0) x t in double, converted to float on store. For example, p0 = 10,
// p1 = 20 and t = 0.25 give 12.5.
void RowPassFloat(const float* srcRow, int32_t dstWidth, int32_t samples, int32_t stride,
                  const int32_t* colOffsets, const float* colWeights, float* ringRow) {
  for (int32_t j = 0; j < dstWidth; ++j) {
    const float* p = srcRow + colOffsets[j];
    const double t = colWeights[j];
    float* out = ringRow + static_cast<ptrdiff_t>(j) * samples;
    for (int32_t c = 0; c < samples; ++c) {
      const double p0 = p[c], p1 = p[c + stride];
      out[c] = static_cast<float>(p0 + (p1 - p0) * t);
    }
  }
}

// The lower row is weighted by rowWeight and the upper row by 1 - rowWeight. Both products and
// their sum are formed in double and converted to float only when stored.
void ColumnPassFloat(float* dstRow, int32_t count, int32_t dstStride, int32_t samples,
                     float rowWeight, const float* upperRow, const float* lowerRow) {
  const double w = rowWeight;
  for (int32_t x = 0; x < count; ++x) {
    float* out = dstRow + static_cast<ptrdiff_t>(x) * dstStride;
    const float* u = upperRow + static_cast<ptrdiff_t>(x) * samples;
    const float* l = lowerRow + static_cast<ptrdiff_t>(x) * samples;
    for (int32_t c = 0; c < samples; ++c) {
      out[c] = static_cast<float>(w * l[c] + (1.0 - w) * u[c]);
    }
  }
}

}  // namespace

// Defines the class 0 entry points for one fixed-point type. The C4 and C1 row passes use a pixel
// stride equal to their sample count, and the C3 row pass takes the caller's channels as the
// source stride. The plain column pass treats the row as length single samples, and the C3in4 pass
// writes three samples per four-sample destination pixel.
#define TOMELET_LINEAR_PASSES(T, R, Fx, tag)                                                 \
  void LinearRowPass_##tag##_C4(const T* srcRow, int32_t dstWidth, const int32_t* colOffsets, \
                                const WeightPair* colWeights, R* ringRow) {                  \
    RowPassFixed<T, R, Fx>(srcRow, dstWidth, 4, 4, colOffsets, colWeights, ringRow);         \
  }                                                                                          \
  void LinearRowPass_##tag##_C3(const T* srcRow, int32_t dstWidth, int32_t channels,         \
                                const int32_t* colOffsets, const WeightPair* colWeights,     \
                                R* ringRow) {                                                \
    RowPassFixed<T, R, Fx>(srcRow, dstWidth, 3, channels, colOffsets, colWeights, ringRow);  \
  }                                                                                          \
  void LinearRowPass_##tag##_C1(const T* srcRow, int32_t dstWidth, const int32_t* colOffsets, \
                                const WeightPair* colWeights, R* ringRow) {                  \
    RowPassFixed<T, R, Fx>(srcRow, dstWidth, 1, 1, colOffsets, colWeights, ringRow);         \
  }                                                                                          \
  void LinearColumnPass_##tag(T* dstRow, int32_t length, int32_t rowWeight, const R* upperRow, \
                              const R* lowerRow) {                                           \
    ColumnPassFixed<T, R, Fx>(dstRow, length, 1, 1, rowWeight, upperRow, lowerRow);          \
  }                                                                                          \
  void LinearColumnPass_##tag##_C3in4(T* dstRow, int32_t dstWidth, int32_t rowWeight,        \
                                      const R* upperRow, const R* lowerRow) {                \
    ColumnPassFixed<T, R, Fx>(dstRow, dstWidth, 4, 3, rowWeight, upperRow, lowerRow);        \
  }
// The 8u ring uses int16 for its values scaled by 64, which are at most 16320. 16u keeps a uint16
// ring and 16s an int16 ring, because Fixed16 row results stay at the sample's own scale.
TOMELET_LINEAR_PASSES(uint8_t, int16_t, Fixed8u, 8u)
TOMELET_LINEAR_PASSES(uint16_t, uint16_t, Fixed16, 16u)
TOMELET_LINEAR_PASSES(int16_t, int16_t, Fixed16, 16s)
#undef TOMELET_LINEAR_PASSES

void LinearRowPass_32f_C4(const float* srcRow, int32_t dstWidth, const int32_t* colOffsets,
                          const float* colWeights, float* ringRow) {
  RowPassFloat(srcRow, dstWidth, 4, 4, colOffsets, colWeights, ringRow);
}
// channels is the source pixel stride, so a four-channel source is read as three samples out of
// every four, packed three per pixel in the ring.
void LinearRowPass_32f_C3(const float* srcRow, int32_t dstWidth, int32_t channels,
                          const int32_t* colOffsets, const float* colWeights, float* ringRow) {
  RowPassFloat(srcRow, dstWidth, 3, channels, colOffsets, colWeights, ringRow);
}
void LinearRowPass_32f_C1(const float* srcRow, int32_t dstWidth, const int32_t* colOffsets,
                          const float* colWeights, float* ringRow) {
  RowPassFloat(srcRow, dstWidth, 1, 1, colOffsets, colWeights, ringRow);
}
void LinearColumnPass_32f(float* dstRow, int32_t length, float rowWeight, const float* upperRow,
                          const float* lowerRow) {
  ColumnPassFloat(dstRow, length, 1, 1, rowWeight, upperRow, lowerRow);
}
void LinearColumnPass_32f_C3in4(float* dstRow, int32_t dstWidth, float rowWeight,
                                const float* upperRow, const float* lowerRow) {
  ColumnPassFloat(dstRow, dstWidth, 4, 3, rowWeight, upperRow, lowerRow);
}

// ---- Classes 1-5 ----------------------------------------------------------------------------
// The fixed-point members of classes 2-5 produce the class 0 samples (their vector packs
// never saturate, every intermediate being in range); the 8u and 16s C3 row passes take the
// right pixel 4 samples after the left when channels is 4 and 3 samples after it otherwise.
// The float members of classes 2-5, and two of class 1, run in single precision.

namespace {

// Only a channels value of 4 yields 4; every other value, not just 3, yields 3.
inline int32_t VectorC3Stride(int32_t channels) { return channels == 4 ? 4 : 3; }

// The class 0 float row formula evaluated in float instead of double, so a result can differ from
// RowPassFloat's in its last bits.
void RowPassSingle(const float* srcRow, int32_t dstWidth, int32_t samples, int32_t stride,
                   const int32_t* colOffsets, const float* colWeights, float* ringRow) {
  for (int32_t j = 0; j < dstWidth; ++j) {
    const float* p = srcRow + colOffsets[j];
    const float t = colWeights[j];
    float* out = ringRow + static_cast<ptrdiff_t>(j) * samples;
    for (int32_t c = 0; c < samples; ++c) {
      const float p0 = p[c], p1 = p[c + stride];
      out[c] = p0 + (p1 - p0) * t;
    }
  }
}

// (1 - w) x u + w x l, with 1 - w formed in float.
void ColumnPassSingle(float* dstRow, int32_t count, int32_t dstStride, int32_t samples,
                      float rowWeight, const float* upperRow, const float* lowerRow) {
  // Products and the sum also stay in float, so a result can differ in its last bits from
  // ColumnPassFloat's double evaluation.
  const float wu = 1.0f - rowWeight;
  for (int32_t x = 0; x < count; ++x) {
    float* out = dstRow + static_cast<ptrdiff_t>(x) * dstStride;
    const float* u = upperRow + static_cast<ptrdiff_t>(x) * samples;
    const float* l = lowerRow + static_cast<ptrdiff_t>(x) * samples;
    for (int32_t c = 0; c < samples; ++c) out[c] = wu * u[c] + rowWeight * l[c];
  }
}

}  // namespace

// These two are class 1's own members; its C4 and C3 row passes and its C3in4 column pass are the
// class 0 float functions, as the class 1 table in LinearRows.cpp shows.
void LinearRowPass_32f_C1_Sse(const float* srcRow, int32_t dstWidth, const int32_t* colOffsets,
                              const float* colWeights, float* ringRow) {
  RowPassSingle(srcRow, dstWidth, 1, 1, colOffsets, colWeights, ringRow);
}
void LinearColumnPass_32f_Sse(float* dstRow, int32_t length, float rowWeight,
                              const float* upperRow, const float* lowerRow) {
  ColumnPassSingle(dstRow, length, 1, 1, rowWeight, upperRow, lowerRow);
}

// Per class and type, defines the C4, C1, flat column and C3in4 members. Each forwards to the
// class 0 fixed kernel with the same arguments, which is why the results match class 0 exactly.
#define TOMELET_LINEAR_FIXED_CLASS(T, R, Fx, tag, sfx)                             \
  void LinearRowPass_##tag##_C4##sfx(const T* srcRow, int32_t dstWidth,                      \
                                     const int32_t* colOffsets, const WeightPair* colWeights, \
                                     R* ringRow) {                                           \
    RowPassFixed<T, R, Fx>(srcRow, dstWidth, 4, 4, colOffsets, colWeights, ringRow);         \
  }                                                                                          \
  void LinearRowPass_##tag##_C1##sfx(const T* srcRow, int32_t dstWidth,                      \
                                     const int32_t* colOffsets, const WeightPair* colWeights, \
                                     R* ringRow) {                                           \
    RowPassFixed<T, R, Fx>(srcRow, dstWidth, 1, 1, colOffsets, colWeights, ringRow);         \
  }                                                                                          \
  void LinearColumnPass_##tag##sfx(T* dstRow, int32_t length, int32_t rowWeight,             \
                                   const R* upperRow, const R* lowerRow) {                   \
    ColumnPassFixed<T, R, Fx>(dstRow, length, 1, 1, rowWeight, upperRow, lowerRow);          \
  }                                                                                          \
  void LinearColumnPass_##tag##_C3in4##sfx(T* dstRow, int32_t dstWidth, int32_t rowWeight,   \
                                           const R* upperRow, const R* lowerRow) {           \
    ColumnPassFixed<T, R, Fx>(dstRow, dstWidth, 4, 3, rowWeight, upperRow, lowerRow);        \
  }
// The stride argument is pasted into the function body, so an expression naming channels binds to
// that function's own channels parameter.
#define TOMELET_LINEAR_FIXED_C3(T, R, Fx, tag, sfx, stride)                                  \
  void LinearRowPass_##tag##_C3##sfx(const T* srcRow, int32_t dstWidth, int32_t channels,    \
                                     const int32_t* colOffsets, const WeightPair* colWeights, \
                                     R* ringRow) {                                           \
    RowPassFixed<T, R, Fx>(srcRow, dstWidth, 3, stride, colOffsets, colWeights, ringRow);    \
  }
// The single-precision float C4 and C3 row passes, kept apart from TOMELET_LINEAR_FLOAT_CLASS
// because only three suffixes instantiate them.
#define TOMELET_LINEAR_FLOAT_ROWS(sfx)                                                       \
  void LinearRowPass_32f_C4##sfx(const float* srcRow, int32_t dstWidth,                      \
                                 const int32_t* colOffsets, const float* colWeights,         \
                                 float* ringRow) {                                           \
    RowPassSingle(srcRow, dstWidth, 4, 4, colOffsets, colWeights, ringRow);                  \
  }                                                                                          \
  void LinearRowPass_32f_C3##sfx(const float* srcRow, int32_t dstWidth, int32_t channels,    \
                                 const int32_t* colOffsets, const float* colWeights,         \
                                 float* ringRow) {                                           \
    RowPassSingle(srcRow, dstWidth, 3, channels, colOffsets, colWeights, ringRow);           \
  }
// The single-precision C1 row, flat column and C3in4 column members for one suffix.
#define TOMELET_LINEAR_FLOAT_CLASS(sfx)                                                      \
  void LinearRowPass_32f_C1##sfx(const float* srcRow, int32_t dstWidth,                      \
                                 const int32_t* colOffsets, const float* colWeights,         \
                                 float* ringRow) {                                           \
    RowPassSingle(srcRow, dstWidth, 1, 1, colOffsets, colWeights, ringRow);                  \
  }                                                                                          \
  void LinearColumnPass_32f##sfx(float* dstRow, int32_t length, float rowWeight,             \
                                 const float* upperRow, const float* lowerRow) {             \
    ColumnPassSingle(dstRow, length, 1, 1, rowWeight, upperRow, lowerRow);                   \
  }                                                                                          \
  void LinearColumnPass_32f_C3in4##sfx(float* dstRow, int32_t dstWidth, float rowWeight,     \
                                       const float* upperRow, const float* lowerRow) {       \
    ColumnPassSingle(dstRow, dstWidth, 4, 3, rowWeight, upperRow, lowerRow);                 \
  }
// Everything one class 2-5 suffix defines, except the 16u C3 row pass and the float C4 and C3 row
// passes. Those two are instantiated separately, only for the suffixes that own them.
#define TOMELET_LINEAR_CLASS(sfx)                                                            \
  TOMELET_LINEAR_FIXED_CLASS(uint8_t, int16_t, Fixed8u, 8u, sfx)                             \
  TOMELET_LINEAR_FIXED_CLASS(uint16_t, uint16_t, Fixed16, 16u, sfx)                          \
  TOMELET_LINEAR_FIXED_CLASS(int16_t, int16_t, Fixed16, 16s, sfx)                            \
  TOMELET_LINEAR_FIXED_C3(uint8_t, int16_t, Fixed8u, 8u, sfx, VectorC3Stride(channels))      \
  TOMELET_LINEAR_FIXED_C3(int16_t, int16_t, Fixed16, 16s, sfx, VectorC3Stride(channels))     \
  TOMELET_LINEAR_FLOAT_CLASS(sfx)
// _Sse2, _Sse3, _Ssse3 and _Sse41 are classes 2 to 5 in this order, which matches the sharing
// notes below and the pass tables in LinearRows.cpp.
TOMELET_LINEAR_CLASS(_Sse2)
TOMELET_LINEAR_CLASS(_Sse3)
TOMELET_LINEAR_CLASS(_Ssse3)
TOMELET_LINEAR_CLASS(_Sse41)
// The 16u C3 row pass takes channels as the stride; class 5 shares class 4's.
TOMELET_LINEAR_FIXED_C3(uint16_t, uint16_t, Fixed16, 16u, _Sse2, channels)
TOMELET_LINEAR_FIXED_C3(uint16_t, uint16_t, Fixed16, 16u, _Sse3, channels)
TOMELET_LINEAR_FIXED_C3(uint16_t, uint16_t, Fixed16, 16u, _Ssse3, channels)
// The float C4 and C3 row passes: class 3 shares class 2's.
TOMELET_LINEAR_FLOAT_ROWS(_Sse2)
TOMELET_LINEAR_FLOAT_ROWS(_Ssse3)
TOMELET_LINEAR_FLOAT_ROWS(_Sse41)
#undef TOMELET_LINEAR_CLASS
#undef TOMELET_LINEAR_FLOAT_CLASS
#undef TOMELET_LINEAR_FLOAT_ROWS
#undef TOMELET_LINEAR_FIXED_C3
#undef TOMELET_LINEAR_FIXED_CLASS

}  // namespace tomelet
