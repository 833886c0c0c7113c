// Four-tap passes of the vector classes 2 to 5. Every product and every addition rounds
// to float, in the orders of the four-lane code they stand for; the classes differ only
// in how samples are widened (exactly, in every class) and, for 16u, in how a sum is
// saturated (WeightedKernels.h), so the members are one template each under the names
// of the classes they serve.

#include <cstdint>

#include "resample/weighted/WeightedKernels.h"
#include "resample/weighted/WeightedPasses.h"

namespace tomelet {
namespace {

using weighted::CombineC3in4;
using weighted::CombineFlat;
using weighted::FilterColumns;
using weighted::SampleAsFloat;
using weighted::Saturate16u;
using weighted::VectorFinish;

// One channel of taps x-1, x, x+1, x+2 (a, b, d, e): the two outer products, then the
// two inner ones, then the two partial sums. Any stride but 3 is read as four-sample
// pixels.
template <typename T>
auto TapsFrom(int32_t channels) {
  const int64_t stride = channels == 3 ? 3 : 4;
  return [stride](const T* s, const float* w) {
    const float outer = SampleAsFloat(s[-stride]) * w[0] + SampleAsFloat(s[2 * stride]) * w[3];
    const float inner = SampleAsFloat(s[0]) * w[1] + SampleAsFloat(s[stride]) * w[2];
    return outer + inner;
  };
}

// One channel: four columns a step, each column's four products summed in pairs, then
// the last dstWidth mod 4 columns one at a time with the products paired the other way
// ((P0 + P2) + (P1 + P3)), as the one-lane tail adds them.
template <typename T>
void FilterRowC1(const T* srcRow, int32_t dstWidth, const int32_t* colOffsets,
                 const float* colWeights, float* ringRow) {
  if (dstWidth <= 0) return;
  const int64_t grouped = dstWidth & ~int64_t{3};
  auto products = [](const T* s, const float* w, float(&p)[4]) {
    for (int k = 0; k < 4; ++k) p[k] = SampleAsFloat(s[k - 1]) * w[k];
  };
  FilterColumns<4, 1>(srcRow, grouped, colOffsets, colWeights, ringRow,
                      [&](const T* s, const float* w) {
                        float p[4];
                        products(s, w, p);
                        return (p[0] + p[1]) + (p[2] + p[3]);
                      });
  FilterColumns<4, 1>(srcRow, dstWidth - grouped, colOffsets + grouped, colWeights + 4 * grouped,
                      ringRow + grouped, [&](const T* s, const float* w) {
                        float p[4];
                        products(s, w, p);
                        return (p[0] + p[2]) + (p[1] + p[3]);
                      });
}

// The four-sample groups and the one-by-one tail compute the same, so a sample's value
// does not depend on its position.
template <typename T, Saturate16u Form>
auto SampleFrom(const float* w, const float* r0, const float* r1, const float* r2,
                const float* r3) {
  return [=](int64_t i) {
    return VectorFinish<T, Form>((r0[i] * w[0] + r1[i] * w[1]) + (r2[i] * w[2] + r3[i] * w[3]));
  };
}

}  // namespace

#define TOMELET_ROW_C4_C3(T, t, sfx)                                                               \
  void FourTapRowPass_##t##_C4##sfx(const T* srcRow, int32_t dstWidth, const int32_t* colOffsets,  \
                                    const float* colWeights, float* ringRow) {                     \
    FilterColumns<4, 4>(srcRow, dstWidth, colOffsets, colWeights, ringRow, TapsFrom<T>(4));        \
  }                                                                                                \
  void FourTapRowPass_##t##_C3##sfx(const T* srcRow, int32_t dstWidth, int32_t channels,           \
                                    const int32_t* colOffsets, const float* colWeights,            \
                                    float* ringRow) {                                              \
    FilterColumns<4, 3>(srcRow, dstWidth, colOffsets, colWeights, ringRow, TapsFrom<T>(channels)); \
  }
#define TOMELET_ROW_C1(T, t, sfx)                                                                 \
  void FourTapRowPass_##t##_C1##sfx(const T* srcRow, int32_t dstWidth, const int32_t* colOffsets, \
                                    const float* colWeights, float* ringRow) {                    \
    FilterRowC1(srcRow, dstWidth, colOffsets, colWeights, ringRow);                               \
  }
#define TOMELET_COLUMNS(T, t, sfx, form)                                                         \
  void FourTapColumnPass_##t##sfx(T* dstRow, int32_t length, const float* rowWeights,            \
                                  const float* ring0, const float* ring1, const float* ring2,    \
                                  const float* ring3) {                                          \
    CombineFlat(dstRow, length, SampleFrom<T, form>(rowWeights, ring0, ring1, ring2, ring3));    \
  }                                                                                              \
  void FourTapColumnPass_##t##_C3in4##sfx(T* dstRow, int32_t dstWidth, const float* rowWeights,  \
                                          const float* ring0, const float* ring1,                \
                                          const float* ring2, const float* ring3) {              \
    CombineC3in4(dstRow, dstWidth, SampleFrom<T, form>(rowWeights, ring0, ring1, ring2, ring3)); \
  }

#define TOMELET_INTEGER_CLASS(sfx, form)    \
  TOMELET_ROW_C4_C3(uint8_t, 8u, sfx)       \
  TOMELET_ROW_C4_C3(uint16_t, 16u, sfx)     \
  TOMELET_ROW_C4_C3(int16_t, 16s, sfx)      \
  TOMELET_COLUMNS(uint8_t, 8u, sfx, form)   \
  TOMELET_COLUMNS(uint16_t, 16u, sfx, form) \
  TOMELET_COLUMNS(int16_t, 16s, sfx, form)
TOMELET_INTEGER_CLASS(_Sse2, Saturate16u::ShiftedSigned)
TOMELET_INTEGER_CLASS(_Sse3, Saturate16u::ShiftedSigned)
TOMELET_INTEGER_CLASS(_Ssse3, Saturate16u::ShiftedSigned)
TOMELET_INTEGER_CLASS(_Sse41, Saturate16u::Unsigned)
#undef TOMELET_INTEGER_CLASS

TOMELET_ROW_C1(uint8_t, 8u, _Sse2)
TOMELET_ROW_C1(uint16_t, 16u, _Sse2)
TOMELET_ROW_C1(int16_t, 16s, _Sse2)
TOMELET_ROW_C1(uint8_t, 8u, _Ssse3)
TOMELET_ROW_C1(uint16_t, 16u, _Ssse3)
TOMELET_ROW_C1(int16_t, 16s, _Ssse3)
TOMELET_ROW_C1(uint8_t, 8u, _Sse41)
TOMELET_ROW_C1(uint16_t, 16u, _Sse41)
TOMELET_ROW_C1(int16_t, 16s, _Sse41)

// Float: no finish, so no class difference at all.
TOMELET_ROW_C4_C3(float, 32f, _Sse2)
TOMELET_ROW_C4_C3(float, 32f, _Sse3)
TOMELET_ROW_C4_C3(float, 32f, _Ssse3)
TOMELET_ROW_C1(float, 32f, _Sse2)
TOMELET_ROW_C1(float, 32f, _Ssse3)
TOMELET_COLUMNS(float, 32f, _Sse2, Saturate16u::Unsigned)
TOMELET_COLUMNS(float, 32f, _Ssse3, Saturate16u::Unsigned)

#undef TOMELET_COLUMNS
#undef TOMELET_ROW_C1
#undef TOMELET_ROW_C4_C3

}  // namespace tomelet
