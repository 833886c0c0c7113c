// Six-tap row passes of the generic classes 0 and 1, and the signed 16-bit column
// passes of every class. (The 8u, 16u and 32f column passes are the Lanczos filter's.)
//
// Generic arithmetic: products exact in double, additions rounded to double in the
// order written, one rounding to float when a ring value is stored. Vector classes:
// every product and addition rounds to float.

#include <array>
#include <cstdint>

#include "resample/weighted/WeightedKernels.h"
#include "resample/weighted/WeightedPasses.h"

namespace tomelet {
namespace {

using weighted::CombineC3in4;
using weighted::CombineFlat;
using weighted::FilterColumns;
using weighted::GenericFinish;
using weighted::Saturate16u;
using weighted::VectorFinish;

// Generic: taps x-2 .. x+3 of one channel, `stride` samples apart, from the last tap down.
template <typename T>
auto TapsFrom(int64_t stride) {
  return [stride](const T* s, const float* w) {
    double v = static_cast<double>(s[3 * stride]) * w[5];
    for (int k = 4; k >= 0; --k) v = v + static_cast<double>(s[(k - 2) * stride]) * w[k];
    return static_cast<float>(v);
  };
}

// The signed 16-bit sample of ring index i: generic, rows y-2 .. y+3 from the first down
// in double; vector, the same order in float starting from 0.
template <bool Vector>
auto SampleFrom(const float* w, std::array<const float*, 6> r) {
  return [w, r](int64_t i) {
    if constexpr (Vector) {
      float v = 0.0f;
      for (int k = 0; k < 6; ++k) v = v + r[k][i] * w[k];
      return VectorFinish<int16_t, Saturate16u::Unsigned>(v);
    } else {
      double v = static_cast<double>(r[0][i]) * w[0] + static_cast<double>(r[1][i]) * w[1];
      for (int k = 2; k < 6; ++k) v = v + static_cast<double>(r[k][i]) * w[k];
      return GenericFinish<int16_t>(v);
    }
  };
}

// ---- Vector 16s row passes ------------------------------------------------------------------

inline float Product(int16_t sample, float weight) { return static_cast<float>(sample) * weight; }

// One channel of six taps: the pairs (x-2, x-1) and (x, x+1) are added, then the pair
// (x+2, x+3) is added to that. Any stride but 3 is read as four-sample pixels.
inline auto PairedTapsFrom(int32_t channels) {
  const int64_t stride = channels == 3 ? 3 : 4;
  return [stride](const int16_t* s, const float* w) {
    float t[6];
    for (int k = 0; k < 6; ++k) t[k] = Product(s[(k - 2) * stride], w[k]);
    return ((t[0] + t[1]) + (t[2] + t[3])) + (t[4] + t[5]);
  };
}

// One channel: the products of the even taps and of the odd taps are summed apart and
// then added. A column whose weight record starts on a 16-byte boundary is loaded as
// taps 0-3 and 4-5 and sums ((t0 + t4) + t2) and ((t1 + t5) + t3); the other column of
// a pair, loaded as taps 0-1 and 2-5, sums ((t0 + t2) + t4) and ((t1 + t3) + t5). A
// column taken alone (the last of an odd width) is always loaded the first way.
void FilterRowC1_16sVector(const int16_t* srcRow, const int32_t* colOffsets,
                           const float* colWeights, float* ringRow, int32_t dstWidth) {
  if (dstWidth <= 0) return;
  const int64_t paired = dstWidth & ~int64_t{1};
  FilterColumns<6, 1>(srcRow, dstWidth, colOffsets, colWeights, ringRow,
                      [&](const int16_t* s, const float* w) {
                        float t[6];
                        for (int k = 0; k < 6; ++k) t[k] = Product(s[k - 2], w[k]);
                        const bool alone = w - colWeights >= 6 * paired;
                        if (alone || reinterpret_cast<uintptr_t>(w) % 16 == 0) {
                          return ((t[0] + t[4]) + t[2]) + ((t[1] + t[5]) + t[3]);
                        }
                        return ((t[0] + t[2]) + t[4]) + ((t[1] + t[3]) + t[5]);
                      });
}

}  // namespace

// ---- Generic row passes -------------------------------------------------------------------

#define TOMELET_GENERIC_ROWS(T, t)                                                                 \
  void SixTapRowPass_##t##_C4(const T* srcRow, const int32_t* colOffsets, const float* colWeights, \
                              float* ringRow, int32_t dstWidth) {                                  \
    FilterColumns<6, 4>(srcRow, dstWidth, colOffsets, colWeights, ringRow, TapsFrom<T>(4));        \
  }                                                                                                \
  void SixTapRowPass_##t##_C3(const T* srcRow, int32_t channels, const int32_t* colOffsets,        \
                              const float* colWeights, float* ringRow, int32_t dstWidth) {         \
    FilterColumns<6, 3>(srcRow, dstWidth, colOffsets, colWeights, ringRow, TapsFrom<T>(channels)); \
  }                                                                                                \
  void SixTapRowPass_##t##_C1(const T* srcRow, const int32_t* colOffsets, const float* colWeights, \
                              float* ringRow, int32_t dstWidth) {                                  \
    FilterColumns<6, 1>(srcRow, dstWidth, colOffsets, colWeights, ringRow, TapsFrom<T>(1));        \
  }
TOMELET_GENERIC_ROWS(uint8_t, 8u)
TOMELET_GENERIC_ROWS(uint16_t, 16u)
TOMELET_GENERIC_ROWS(float, 32f)
TOMELET_GENERIC_ROWS(int16_t, 16s)
#undef TOMELET_GENERIC_ROWS

// ---- Signed 16-bit column passes, every class -------------------------------------------------

#define TOMELET_COLUMNS_16S(sfx, vector)                                                           \
  void SixTapColumnPass_16s##sfx(int16_t* dstRow, int32_t length, const float* rowWeights,         \
                                 const float* ring0, const float* ring1, const float* ring2,       \
                                 const float* ring3, const float* ring4, const float* ring5) {     \
    CombineFlat(dstRow, length,                                                                    \
                SampleFrom<vector>(rowWeights, {ring0, ring1, ring2, ring3, ring4, ring5}));       \
  }                                                                                                \
  void SixTapColumnPass_16s_C3in4##sfx(int16_t* dstRow, int32_t dstWidth, const float* rowWeights, \
                                       const float* ring0, const float* ring1, const float* ring2, \
                                       const float* ring3, const float* ring4,                     \
                                       const float* ring5) {                                       \
    CombineC3in4(dstRow, dstWidth,                                                                 \
                 SampleFrom<vector>(rowWeights, {ring0, ring1, ring2, ring3, ring4, ring5}));      \
  }
TOMELET_COLUMNS_16S(, false)
TOMELET_COLUMNS_16S(_Sse, false)
TOMELET_COLUMNS_16S(_Sse2, true)
TOMELET_COLUMNS_16S(_Sse3, true)
TOMELET_COLUMNS_16S(_Ssse3, true)
TOMELET_COLUMNS_16S(_Sse41, true)
#undef TOMELET_COLUMNS_16S

// ---- Signed 16-bit row passes of classes 2 to 5 ---------------------------------------------

#define TOMELET_ROWS_16S(sfx)                                                                  \
  void SixTapRowPass_16s_C4##sfx(const int16_t* srcRow, const int32_t* colOffsets,             \
                                 const float* colWeights, float* ringRow, int32_t dstWidth) {  \
    FilterColumns<6, 4>(srcRow, dstWidth, colOffsets, colWeights, ringRow, PairedTapsFrom(4)); \
  }                                                                                            \
  void SixTapRowPass_16s_C3##sfx(const int16_t* srcRow, int32_t channels,                      \
                                 const int32_t* colOffsets, const float* colWeights,           \
                                 float* ringRow, int32_t dstWidth) {                           \
    FilterColumns<6, 3>(srcRow, dstWidth, colOffsets, colWeights, ringRow,                     \
                        PairedTapsFrom(channels));                                             \
  }                                                                                            \
  void SixTapRowPass_16s_C1##sfx(const int16_t* srcRow, const int32_t* colOffsets,             \
                                 const float* colWeights, float* ringRow, int32_t dstWidth) {  \
    FilterRowC1_16sVector(srcRow, colOffsets, colWeights, ringRow, dstWidth);                  \
  }
TOMELET_ROWS_16S(_Sse2)
TOMELET_ROWS_16S(_Sse3)
TOMELET_ROWS_16S(_Ssse3)
TOMELET_ROWS_16S(_Sse41)
#undef TOMELET_ROWS_16S

}  // namespace tomelet
