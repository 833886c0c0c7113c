// Four-tap passes of the generic class (class 1 runs the same code under its own names
// for its integer column passes). Every product of a sample or ring value and a float
// weight is exact in double; each addition rounds to double, in the order written; a
// ring value is rounded to float once, when it is stored.

#include <cstdint>

#include "resample/weighted/WeightedKernels.h"
#include "resample/weighted/WeightedPasses.h"

namespace tomelet {
namespace {

using weighted::CombineC3in4;
using weighted::CombineFlat;
using weighted::FilterColumns;
using weighted::GenericFinish;

// Taps x-1, x, x+1, x+2 of one channel, `stride` samples apart, added from the last
// tap down to the first.
template <typename T>
auto TapsFrom(int64_t stride) {
  return [stride](const T* s, const float* w) {
    double v = static_cast<double>(s[2 * stride]) * w[3] + static_cast<double>(s[stride]) * w[2];
    v = v + static_cast<double>(s[0]) * w[1];
    v = v + static_cast<double>(s[-stride]) * w[0];
    return static_cast<float>(v);
  };
}

// Rows y-1 .. y+2 added from the first down to the last, the opposite order from the
// row pass, and finished.
template <typename T>
auto SampleFrom(const float* w, const float* r0, const float* r1, const float* r2,
                const float* r3) {
  return [=](int64_t i) {
    double v = static_cast<double>(r0[i]) * w[0] + static_cast<double>(r1[i]) * w[1];
    v = v + static_cast<double>(r2[i]) * w[2];
    return GenericFinish<T>(v + static_cast<double>(r3[i]) * w[3]);
  };
}

}  // namespace

#define TOMELET_ROW_PASSES(T, t)                                                                   \
  void FourTapRowPass_##t##_C4(const T* srcRow, int32_t dstWidth, const int32_t* colOffsets,       \
                               const float* colWeights, float* ringRow) {                          \
    FilterColumns<4, 4>(srcRow, dstWidth, colOffsets, colWeights, ringRow, TapsFrom<T>(4));        \
  }                                                                                                \
  void FourTapRowPass_##t##_C3(const T* srcRow, int32_t dstWidth, int32_t channels,                \
                               const int32_t* colOffsets, const float* colWeights,                 \
                               float* ringRow) {                                                   \
    FilterColumns<4, 3>(srcRow, dstWidth, colOffsets, colWeights, ringRow, TapsFrom<T>(channels)); \
  }                                                                                                \
  void FourTapRowPass_##t##_C1(const T* srcRow, int32_t dstWidth, const int32_t* colOffsets,       \
                               const float* colWeights, float* ringRow) {                          \
    FilterColumns<4, 1>(srcRow, dstWidth, colOffsets, colWeights, ringRow, TapsFrom<T>(1));        \
  }
TOMELET_ROW_PASSES(uint8_t, 8u)
TOMELET_ROW_PASSES(uint16_t, 16u)
TOMELET_ROW_PASSES(float, 32f)
TOMELET_ROW_PASSES(int16_t, 16s)
#undef TOMELET_ROW_PASSES

// Class 1's integer column passes carry out exactly the generic procedure.
#define TOMELET_COLUMN_PASSES(T, t, sfx)                                                        \
  void FourTapColumnPass_##t##sfx(T* dstRow, int32_t length, const float* rowWeights,           \
                                  const float* ring0, const float* ring1, const float* ring2,   \
                                  const float* ring3) {                                         \
    CombineFlat(dstRow, length, SampleFrom<T>(rowWeights, ring0, ring1, ring2, ring3));         \
  }                                                                                             \
  void FourTapColumnPass_##t##_C3in4##sfx(T* dstRow, int32_t dstWidth, const float* rowWeights, \
                                          const float* ring0, const float* ring1,               \
                                          const float* ring2, const float* ring3) {             \
    CombineC3in4(dstRow, dstWidth, SampleFrom<T>(rowWeights, ring0, ring1, ring2, ring3));      \
  }
TOMELET_COLUMN_PASSES(uint8_t, 8u, )
TOMELET_COLUMN_PASSES(uint16_t, 16u, )
TOMELET_COLUMN_PASSES(float, 32f, )
TOMELET_COLUMN_PASSES(int16_t, 16s, )
TOMELET_COLUMN_PASSES(uint8_t, 8u, _Sse)
TOMELET_COLUMN_PASSES(uint16_t, 16u, _Sse)
TOMELET_COLUMN_PASSES(int16_t, 16s, _Sse)
#undef TOMELET_COLUMN_PASSES

}  // namespace tomelet
