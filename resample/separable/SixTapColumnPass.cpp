// Vertical half of the separable six-tap resize, generic arithmetic: each destination
// sample is the six ring values weighted by the row's six weights, summed in double in
// ring order, then (integer types) biased, truncated and clamped. The SSE class uses
// the same code for its 8u and 16u members and the 32f members themselves.

#include <cstdint>

#include "resample/support/Support.h"
#include "resample/separable/SixTapPasses.h"

namespace tomelet {
namespace {

// RoundingBias is the double with bits 0x3FE0000035AFE535.
static_assert(RoundingBias == 0.5000001);

inline double WeightedSum(const float* w, const float* r0, const float* r1,
                          const float* r2, const float* r3, const float* r4,
                          const float* r5, int32_t i) {
  // Products of two floats are exact in double; only the additions round.
  double s = static_cast<double>(r0[i]) * w[0] + static_cast<double>(r1[i]) * w[1];
  s = s + static_cast<double>(r2[i]) * w[2];
  s = s + static_cast<double>(r3[i]) * w[3];
  s = s + static_cast<double>(r4[i]) * w[4];
  s = s + static_cast<double>(r5[i]) * w[5];
  return s;
}

// Truncation after the bias; NaN, infinities and anything out of the int32 range come
// back from TruncateToInt32 as INT32_MIN, which the clamp turns into 0.
template <typename T>
inline T StoreSum(double s) {
  if constexpr (sizeof(T) == 4) {
    return static_cast<float>(s);
  } else {
    constexpr int32_t kMax = sizeof(T) == 1 ? 255 : 65535;
    const int32_t v = TruncateToInt32(s + RoundingBias);
    if (v > kMax) return static_cast<T>(kMax);
    if (v <= 0) return 0;
    return static_cast<T>(v);
  }
}

// Sums are formed a block at a time into doubles (a loop the compiler can run on
// vector lanes, each lane keeping the order above) and then stored one by one.
template <typename T>
void CombineFlat(T* dstRow, int32_t count, const float* w, const float* r0,
                 const float* r1, const float* r2, const float* r3, const float* r4,
                 const float* r5) {
  constexpr int32_t kBlock = 256;
  double sums[kBlock];
  for (int32_t begin = 0; begin < count; begin += kBlock) {
    const int32_t n = count - begin < kBlock ? count - begin : kBlock;
    for (int32_t i = 0; i < n; ++i) {
      sums[i] = WeightedSum(w, r0, r1, r2, r3, r4, r5, begin + i);
    }
    for (int32_t i = 0; i < n; ++i) dstRow[begin + i] = StoreSum<T>(sums[i]);
  }
}

// Packed three-float groups into samples 0 to 2 of four-sample pixels; the fourth
// sample of every destination pixel is neither read nor written.
template <typename T>
void CombineC3in4(T* dstRow, int32_t count, const float* w, const float* r0,
                  const float* r1, const float* r2, const float* r3, const float* r4,
                  const float* r5) {
  for (int32_t p = 0; p < count; ++p) {
    for (int32_t c = 0; c < 3; ++c) {
      dstRow[4 * static_cast<int64_t>(p) + c] =
          StoreSum<T>(WeightedSum(w, r0, r1, r2, r3, r4, r5, 3 * p + c));
    }
  }
}

}  // namespace

#define TOMELET_SIXTAP_COLUMN_PASS(name, T, combine)                                  \
  void name(T* dstRow, int32_t count, const float* rowWeights, const float* ring0,  \
            const float* ring1, const float* ring2, const float* ring3,              \
            const float* ring4, const float* ring5) {                                \
    combine<T>(dstRow, count, rowWeights, ring0, ring1, ring2, ring3, ring4, ring5); \
  }

TOMELET_SIXTAP_COLUMN_PASS(SixTapColumnPass_8u, uint8_t, CombineFlat)
TOMELET_SIXTAP_COLUMN_PASS(SixTapColumnPass_8u_C3in4, uint8_t, CombineC3in4)
TOMELET_SIXTAP_COLUMN_PASS(SixTapColumnPass_16u, uint16_t, CombineFlat)
TOMELET_SIXTAP_COLUMN_PASS(SixTapColumnPass_16u_C3in4, uint16_t, CombineC3in4)
TOMELET_SIXTAP_COLUMN_PASS(SixTapColumnPass_32f, float, CombineFlat)
TOMELET_SIXTAP_COLUMN_PASS(SixTapColumnPass_32f_C3in4, float, CombineC3in4)
TOMELET_SIXTAP_COLUMN_PASS(SixTapColumnPass_8u_Sse, uint8_t, CombineFlat)
TOMELET_SIXTAP_COLUMN_PASS(SixTapColumnPass_8u_C3in4_Sse, uint8_t, CombineC3in4)
TOMELET_SIXTAP_COLUMN_PASS(SixTapColumnPass_16u_Sse, uint16_t, CombineFlat)
TOMELET_SIXTAP_COLUMN_PASS(SixTapColumnPass_16u_C3in4_Sse, uint16_t, CombineC3in4)

#undef TOMELET_SIXTAP_COLUMN_PASS

}  // namespace tomelet
