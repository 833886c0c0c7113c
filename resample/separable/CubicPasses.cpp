// Cubic row and column passes, class 0. The order of every operation below is part of
// the result: the engine's images are bit-exact, so nothing here may be reassociated.

#include "resample/separable/CubicPasses.h"

#include <cstddef>

#include "resample/core/ResampleTypes.h"
#include "resample/core/Support.h"

namespace tomelet {
namespace {

struct Coefficients {
  double c, d, b;
};

inline Coefficients CubicCoefficients(double t) {
  const double c = 1.0 + t;
  const double d = (t * (1.0 + t)) * 0.5;
  const double b = ((t - 1.0) * d) / 3.0;
  return {c, d, b};
}

// Row evaluation: P-1, P0, P1, P2 are exact sample values.
inline double RowCubic(const Coefficients& k, double pm1, double p0, double p1, double p2) {
  const double d1 = p0 - pm1;
  const double d2 = (p1 - p0) - d1;
  const double d3 = (((p0 - p1) - p1) + p2) - d2;
  return ((pm1 + k.b * d3) + k.d * d2) + k.c * d1;
}

template <typename T>
void RowPass(const T* srcRow, int32_t dstWidth, int32_t samples, int32_t stride,
             const int32_t* colOffsets, const float* colFractions, float* ringRow) {
  for (int32_t j = 0; j < dstWidth; ++j) {
    const T* base = srcRow + colOffsets[j];
    const Coefficients k = CubicCoefficients(colFractions[j]);
    float* out = ringRow + static_cast<ptrdiff_t>(j) * samples;
    for (int32_t s = 0; s < samples; ++s) {
      out[s] = static_cast<float>(
          RowCubic(k, base[s - stride], base[s], base[s + stride], base[s + 2 * stride]));
    }
  }
}

template <typename T>
struct Store;
template <>
struct Store<uint8_t> {
  static uint8_t From(double v) {
    const int32_t n = TruncateToInt32(v + RoundingBias);
    return static_cast<uint8_t>(n > 255 ? 255 : (n <= 0 ? 0 : n));
  }
};
template <>
struct Store<uint16_t> {
  static uint16_t From(double v) {
    const int32_t n = TruncateToInt32(v + RoundingBias);
    return static_cast<uint16_t>(n > 65535 ? 65535 : (n <= 0 ? 0 : n));
  }
};
template <>
struct Store<float> {
  static float From(double v) { return static_cast<float>(v); }
};

// Column coefficients: b is used rounded to float, c and d stay double.
template <typename T>
void ColumnPass(T* dstRow, int32_t count, int32_t dstStride, int32_t samples, float rowFraction,
                const float* r0, const float* r1, const float* r2, const float* r3) {
  Coefficients k = CubicCoefficients(rowFraction);
  k.b = static_cast<float>(k.b);
  for (int32_t x = 0; x < count; ++x) {
    T* out = dstRow + static_cast<ptrdiff_t>(x) * dstStride;
    const ptrdiff_t at = static_cast<ptrdiff_t>(x) * samples;
    for (int32_t s = 0; s < samples; ++s) {
      const double pm1 = r0[at + s], p0 = r1[at + s], p1 = r2[at + s], p2 = r3[at + s];
      const double d1 = p0 - pm1;
      const double d2 = (p1 - p0) - d1;
      const double d3 = (((p2 - p1) - p1) + p0) - d2;
      out[s] = Store<T>::From(((pm1 + d3 * k.b) + d2 * k.d) + d1 * k.c);
    }
  }
}

}  // namespace

#define TOMELET_CUBIC_PASSES(T, tag)                                                         \
  void CubicRowPass_##tag##_C4(const T* srcRow, int32_t dstWidth, const int32_t* colOffsets,  \
                               const float* colFractions, float* ringRow) {                  \
    RowPass(srcRow, dstWidth, 4, 4, colOffsets, colFractions, ringRow);                      \
  }                                                                                          \
  void CubicRowPass_##tag##_C3(const T* srcRow, int32_t dstWidth, int32_t channels,          \
                               const int32_t* colOffsets, const float* colFractions,         \
                               float* ringRow) {                                             \
    RowPass(srcRow, dstWidth, 3, channels, colOffsets, colFractions, ringRow);               \
  }                                                                                          \
  void CubicRowPass_##tag##_C1(const T* srcRow, int32_t dstWidth, const int32_t* colOffsets,  \
                               const float* colFractions, float* ringRow) {                  \
    RowPass(srcRow, dstWidth, 1, 1, colOffsets, colFractions, ringRow);                      \
  }                                                                                          \
  void CubicColumnPass_##tag(T* dstRow, int32_t length, float rowFraction, const float* ring0, \
                             const float* ring1, const float* ring2, const float* ring3) {   \
    ColumnPass(dstRow, length, 1, 1, rowFraction, ring0, ring1, ring2, ring3);               \
  }
TOMELET_CUBIC_PASSES(uint8_t, 8u)
TOMELET_CUBIC_PASSES(uint16_t, 16u)
TOMELET_CUBIC_PASSES(float, 32f)
#undef TOMELET_CUBIC_PASSES

void CubicColumnPass_8u_C3in4(uint8_t* dstRow, int32_t dstWidth, float rowFraction,
                              const float* ring0, const float* ring1, const float* ring2,
                              const float* ring3) {
  ColumnPass(dstRow, dstWidth, 4, 3, rowFraction, ring0, ring1, ring2, ring3);
}
void CubicColumnPass_16u_C3in4(uint16_t* dstRow, int32_t dstWidth, float rowFraction,
                               const float* ring0, const float* ring1, const float* ring2,
                               const float* ring3) {
  ColumnPass(dstRow, dstWidth, 4, 3, rowFraction, ring0, ring1, ring2, ring3);
}

// The float C3in4 pass rounds all three coefficients to float and associates its sums its
// own way; its results differ from the other passes' in the last bits only.
void CubicColumnPass_32f_C3in4(float* dstRow, int32_t dstWidth, float rowFraction,
                               const float* ring0, const float* ring1, const float* ring2,
                               const float* ring3) {
  const Coefficients k = CubicCoefficients(rowFraction);
  const double c = static_cast<float>(k.c), d = static_cast<float>(k.d),
               b = static_cast<float>(k.b);
  for (int32_t x = 0; x < dstWidth; ++x) {
    for (int32_t s = 0; s < 3; ++s) {
      const ptrdiff_t at = static_cast<ptrdiff_t>(x) * 3 + s;
      const double pm1 = ring0[at], p0 = ring1[at], p1 = ring2[at], p2 = ring3[at];
      const double d1 = p0 - pm1;
      const double d2 = (p1 - d1) - p0;
      const double d3 = (((p2 - d2) - p1) - p1) + p0;
      dstRow[static_cast<ptrdiff_t>(x) * 4 + s] =
          static_cast<float>(((d3 * b + d2 * d) + d1 * c) + pm1);
    }
  }
}

}  // namespace tomelet
