#pragma once
// What the four-tap and six-tap passes of every class share: the loops over the columns
// of a row pass and the samples of a column pass, and how a weighted sum becomes a
// destination sample.
//
// Integer samples are rounded to nearest, halves up: the sum plus RoundingBias (a hair
// over one half, so a sum a float step below .5 still rounds up) is rounded down and
// clamped. Rounding down rather than toward zero keeps negative 16s sums on the same
// rule as positive ones, so an identity filter copies -1 as -1. For 8u and 16u, whose
// clamp sends every negative value to 0, down and toward zero cannot differ.
// NaN, infinities and sums outside the int32 range become INT32_MIN on the way
// (TruncateToInt32), which the clamps turn into the type's lowest value, with the one
// exception of the 16u saturation of classes 2 to 4 below.

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <type_traits>

#include "resample/support/ResampleTypes.h"
#include "resample/support/Support.h"

namespace tomelet::weighted {

// The single-precision sums below rely on every float operation rounding once to float.
static_assert(FLT_EVAL_METHOD == 0, "float arithmetic must not run in wider registers");

template <typename T>
inline constexpr bool kIsInteger = !std::is_same_v<T, float>;

// Samples enter exactly: unsigned types zero-extended, int16 sign-extended, floats as
// they are (every int16 and uint16 is a float exactly).
template <typename T>
inline float SampleAsFloat(T v) {
  return static_cast<float>(v);
}

template <typename T>
inline T ClampToSample(int32_t t) {
  constexpr int32_t kLow = std::is_signed_v<T> ? -32768 : 0;
  constexpr int32_t kHigh =
      std::is_same_v<T, uint8_t> ? 255 : (std::is_signed_v<T> ? 32767 : 65535);
  return static_cast<T>(t < kLow ? kLow : (t > kHigh ? kHigh : t));
}

// Generic classes 0 and 1: a double sum, the double RoundingBias.
template <typename T>
inline T GenericFinish(double v) {
  if constexpr (!kIsInteger<T>) {
    return static_cast<float>(v);
  } else {
    return ClampToSample<T>(TruncateToInt32(std::floor(v + RoundingBias)));
  }
}

// Vector classes 2 to 5: the float nearest RoundingBias, 0.5 + 2^-23, added in float.
inline constexpr float kRoundingBiasF = 0.500000119209289550781250f;
static_assert(kRoundingBiasF == static_cast<float>(RoundingBias));

// The biased float sum rounded down to an int32, INT32_MIN where that does not exist.
inline int32_t VectorRoundDown(float v) {
  const float u = v + kRoundingBiasF;
  return TruncateFloatToInt32(std::floor(u));
}

// How an unsigned 16-bit sample is saturated: classes 2 to 4 shift into the signed
// range, pack with signed saturation and shift back, so a truncation below
// -2147450880 (INT32_MIN from NaN and overflow included) wraps to the top and gives
// 65535; class 5 packs with unsigned saturation and gives 0 for all of them.
enum class Saturate16u { ShiftedSigned, Unsigned };

template <typename T, Saturate16u Form>
inline T VectorFinish(float v) {
  if constexpr (!kIsInteger<T>) {
    return v;
  } else {
    const int32_t t = VectorRoundDown(v);
    if constexpr (std::is_same_v<T, uint16_t> && Form == Saturate16u::ShiftedSigned) {
      const int32_t shifted = static_cast<int32_t>(static_cast<uint32_t>(t) - 32768u);
      const int32_t packed = shifted < -32768 ? -32768 : (shifted > 32767 ? 32767 : shifted);
      return static_cast<uint16_t>(packed + 32768);
    } else {
      return ClampToSample<T>(t);
    }
  }
}

// A row pass over `columns` destination columns: channel c of column j gets
// filterTaps(s + c, w), s the column's first sample (colOffsets[j]) and w its record of
// Taps weights. Offsets and indices are formed in 64 bits.
template <int Taps, int Floats, typename T, typename FilterTaps>
inline void FilterColumns(const T* srcRow, int64_t columns, const int32_t* colOffsets,
                          const float* colWeights, float* ringRow, FilterTaps filterTaps) {
  for (int64_t j = 0; j < columns; ++j) {
    const T* s = srcRow + static_cast<int64_t>(colOffsets[j]);
    const float* w = colWeights + Taps * j;
    for (int c = 0; c < Floats; ++c) ringRow[Floats * j + c] = filterTaps(s + c, w);
  }
}

// A flat column pass: dstRow[i] = sampleAt(i) for the `length` samples.
template <typename T, typename SampleAt>
inline void CombineFlat(T* dstRow, int32_t length, SampleAt sampleAt) {
  for (int64_t i = 0; i < length; ++i) dstRow[i] = sampleAt(i);
}

// A three-of-four column pass: ring value 3p + c goes to sample c of pixel p; the
// fourth sample of every pixel is neither read nor written.
template <typename T, typename SampleAt>
inline void CombineC3in4(T* dstRow, int32_t dstWidth, SampleAt sampleAt) {
  for (int64_t p = 0; p < dstWidth; ++p) {
    for (int c = 0; c < 3; ++c) dstRow[4 * p + c] = sampleAt(3 * p + c);
  }
}

}  // namespace tomelet::weighted
