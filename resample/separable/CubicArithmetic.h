#pragma once
// The class 0 evaluation of the cubic, shared by the class 0 passes and by the class 1
// passes, whose remainders run the class 0 code. Double precision throughout; the order of
// every operation is part of the result.

#include <cstdint>

#include "resample/support/ResampleTypes.h"
#include "resample/support/Support.h"

namespace tomelet::cubic {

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

// One destination pixel, scalar: the reference order of operations.
template <typename T>
inline void RowPixel(const T* base, float t, int32_t samples, int32_t stride, float* out) {
  const Coefficients k = CubicCoefficients(t);
  for (int32_t s = 0; s < samples; ++s) {
    out[s] = static_cast<float>(
        RowCubic(k, base[s - stride], base[s], base[s + stride], base[s + 2 * stride]));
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
inline Coefficients ColumnCoefficients(float rowFraction) {
  Coefficients k = CubicCoefficients(rowFraction);
  k.b = static_cast<float>(k.b);
  return k;
}

inline double ColumnCubic(const Coefficients& k, double pm1, double p0, double p1, double p2) {
  const double d1 = p0 - pm1;
  const double d2 = (p1 - p0) - d1;
  const double d3 = (((p2 - p1) - p1) + p0) - d2;
  return ((pm1 + d3 * k.b) + d2 * k.d) + d1 * k.c;
}

}  // namespace tomelet::cubic
