// Vertical half of the six-tap resize for the vector classes: four samples at a time in
// single precision. Each lane adds the six products to +0 in ring order, one rounding per
// operation; integer types add the single-precision rounding bias, truncate, and
// saturate (NaN and out-of-range sums store 0). The samples after the last whole group
// take the same operations one at a time. The classes share this code; SSE4.1 saturates
// 16-bit results with its unsigned pack, the others by an offset and a signed pack.

#include <emmintrin.h>
#include <smmintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "resample/support/SimdConstants.h"
#include "resample/support/Support.h"
#include "resample/separable/SixTapPasses.h"

namespace tomelet {
namespace {

// The single-precision bias: the float nearest 0.5000001 (bits 0x3F000002).
constexpr float kRoundingBiasFloat = static_cast<float>(RoundingBias);

struct Rings {
  const float* r[6];
};

inline __m128 GroupSum(const __m128 (&w)[6], const Rings& rings, ptrdiff_t i) {
  __m128 acc = _mm_setzero_ps();
  for (int k = 0; k < 6; ++k) acc = _mm_add_ps(acc, _mm_mul_ps(_mm_loadu_ps(rings.r[k] + i), w[k]));
  return acc;
}

inline float SampleSum(const float* w, const Rings& rings, ptrdiff_t i) {
  float acc = 0.0f;
  for (int k = 0; k < 6; ++k) acc = acc + rings.r[k][i] * w[k];
  return acc;
}

// Truncation after the bias; NaN and out-of-range give INT32_MIN, which saturates to 0.
inline int32_t BiasedTruncate(float sum) { return TruncateFloatToInt32(sum + kRoundingBiasFloat); }
inline __m128i BiasedTruncate(__m128 sums) {
  return _mm_cvttps_epi32(_mm_add_ps(sums, SimdConstantFloats(SimdConstantRow::RoundingBias)));
}

template <int32_t Max>
inline int32_t Saturate(int32_t v) {
  return v <= 0 ? 0 : (v > Max ? Max : v);
}

// Store policies: four lane results at once, or one.
struct Store8u {
  static void Four(uint8_t* dst, __m128 sums) {
    const __m128i v = BiasedTruncate(sums);
    // Signed 16-bit, then unsigned 8-bit saturation: negatives (INT32_MIN too) give 0.
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(v, v), _mm_setzero_si128());
    const int32_t four = _mm_cvtsi128_si32(bytes);
    std::memcpy(dst, &four, 4);
  }
  static uint8_t One(float sum) { return static_cast<uint8_t>(Saturate<255>(BiasedTruncate(sum))); }
};

struct Store16uByOffset {
  static void Four(uint16_t* dst, __m128 sums) {
    __m128i v = BiasedTruncate(sums);
    // Negative lanes to 0 first: the offset would wrap those near INT32_MIN.
    v = _mm_andnot_si128(_mm_srai_epi32(v, 31), v);
    v = _mm_add_epi32(v, SimdConstantInts(SimdConstantRow::MinusHalfRange16));
    v = _mm_add_epi16(_mm_packs_epi32(v, v), SimdConstantInts(SimdConstantRow::WordOffset16));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), v);
  }
  static uint16_t One(float sum) {
    return static_cast<uint16_t>(Saturate<65535>(BiasedTruncate(sum)));
  }
};

struct Store16uByUnsignedPack {
  __attribute__((target("sse4.1"))) static void Four(uint16_t* dst, __m128 sums) {
    const __m128i v = BiasedTruncate(sums);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), _mm_packus_epi32(v, v));
  }
  static uint16_t One(float sum) { return Store16uByOffset::One(sum); }
};

struct Store32f {
  static void Four(float* dst, __m128 sums) { _mm_storeu_ps(dst, sums); }
  static float One(float sum) { return sum; }
};

template <typename T, typename Store>
__attribute__((always_inline)) inline void CombineFlat(T* dstRow, int32_t count,
                                                       const float* weights, const Rings& rings) {
  if (count < 1) return;
  __m128 w[6];
  for (int k = 0; k < 6; ++k) w[k] = _mm_set1_ps(weights[k]);
  ptrdiff_t i = 0;
  for (; count - i >= 4; i += 4) Store::Four(dstRow + i, GroupSum(w, rings, i));
  for (; i < count; ++i) dstRow[i] = Store::One(SampleSum(weights, rings, i));
}

// The packed three-float stream of `count` pixels, computed as a flat stream; results go
// to samples 0 to 2 of four-sample pixels and every fourth sample is left alone.
template <typename T, typename Store>
__attribute__((always_inline)) inline void CombineC3in4(T* dstRow, int32_t count,
                                                        const float* weights, const Rings& rings) {
  if (count < 1) return;
  __m128 w[6];
  for (int k = 0; k < 6; ++k) w[k] = _mm_set1_ps(weights[k]);
  const ptrdiff_t samples = 3 * static_cast<ptrdiff_t>(count);
  auto target = [dstRow](ptrdiff_t f) { return dstRow + (f / 3) * 4 + f % 3; };
  ptrdiff_t f = 0;
  for (; samples - f >= 4; f += 4) {
    T four[4];
    Store::Four(four, GroupSum(w, rings, f));
    for (int k = 0; k < 4; ++k) *target(f + k) = four[k];
  }
  for (; f < samples; ++f) *target(f) = Store::One(SampleSum(weights, rings, f));
}

}  // namespace

#define TOMELET_SIXTAP_COLUMN_SIMD(name, attr, T, combine, Store)                                \
  attr void name(T* dstRow, int32_t count, const float* rowWeights, const float* ring0,          \
                 const float* ring1, const float* ring2, const float* ring3, const float* ring4, \
                 const float* ring5) {                                                           \
    combine<T, Store>(dstRow, count, rowWeights,                                                 \
                      Rings{{ring0, ring1, ring2, ring3, ring4, ring5}});                        \
  }
#define TOMELET_NO_TARGET
#define TOMELET_COLUMN_CLASS(sfx, attr16, Store16)                                              \
  TOMELET_SIXTAP_COLUMN_SIMD(SixTapColumnPass_8u##sfx, TOMELET_NO_TARGET, uint8_t, CombineFlat, \
                             Store8u)                                                           \
  TOMELET_SIXTAP_COLUMN_SIMD(SixTapColumnPass_8u_C3in4##sfx, TOMELET_NO_TARGET, uint8_t,        \
                             CombineC3in4, Store8u)                                             \
  TOMELET_SIXTAP_COLUMN_SIMD(SixTapColumnPass_16u##sfx, attr16, uint16_t, CombineFlat, Store16) \
  TOMELET_SIXTAP_COLUMN_SIMD(SixTapColumnPass_16u_C3in4##sfx, attr16, uint16_t, CombineC3in4,   \
                             Store16)                                                           \
  TOMELET_SIXTAP_COLUMN_SIMD(SixTapColumnPass_32f##sfx, TOMELET_NO_TARGET, float, CombineFlat,  \
                             Store32f)                                                          \
  TOMELET_SIXTAP_COLUMN_SIMD(SixTapColumnPass_32f_C3in4##sfx, TOMELET_NO_TARGET, float,         \
                             CombineC3in4, Store32f)

TOMELET_COLUMN_CLASS(_Sse2, TOMELET_NO_TARGET, Store16uByOffset)
TOMELET_COLUMN_CLASS(_Sse3, TOMELET_NO_TARGET, Store16uByOffset)
TOMELET_COLUMN_CLASS(_Ssse3, TOMELET_NO_TARGET, Store16uByOffset)
TOMELET_COLUMN_CLASS(_Sse41, __attribute__((target("sse4.1"))), Store16uByUnsignedPack)

#undef TOMELET_COLUMN_CLASS
#undef TOMELET_NO_TARGET
#undef TOMELET_SIXTAP_COLUMN_SIMD

}  // namespace tomelet
