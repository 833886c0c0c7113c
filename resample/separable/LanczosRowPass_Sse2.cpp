// Horizontal half of the three-lobe Lanczos resize for the vector classes. The columns
// fall into the same runs as in the generic pass and read the same pixels; the edge
// columns are computed here in single precision, each operation rounded, in the
// association below, and the interior run goes to the class's six-tap row pass in one
// call. The four classes share this code and differ only in that callee, whose rows
// are the same in every class.

#include <cstddef>
#include <cstdint>

#include "resample/separable/SixTapPasses.h"

namespace tomelet {
namespace {

// Floats: samples filtered per pixel (4, 3 or 1). The one-sample layout associates
// runs 2 and 5 as the generic pass does; the others add tap 5 before tap 4 there.
template <typename T, int Floats, typename Interior>
void FilterLanczosRowSingle(const T* srcRow, int32_t stride, const int32_t* colOffsets,
                            const float* colWeights, float* ringRow, int32_t dstWidth,
                            int32_t leftAvailable, int32_t sourceColumns, Interior interior) {
  constexpr bool kOneSample = Floats == 1;
  // The runs begin where the generic pass's do: offsets compared in 64 bits, and no
  // column computed for a row too short for the left-edge runs, nor in run 3 for a centre
  // left of where all six taps exist.
  const int64_t s = stride;
  const int64_t b = sourceColumns;
  if (b < 1 || (leftAvailable == 0 && b < 5) || (leftAvailable == 1 && b < 4)) return;
  constexpr int64_t kNone = INT64_MIN;
  const int64_t runEdge3 = b >= 3 ? (b - 3) * s : kNone;
  const int64_t runEdge2 = b >= 2 ? (b - 2) * s : kNone;
  const int64_t runEdge1 = (b - 1) * s;
  // Any count but 0 and 1 (a negative one too) means pixels -2 and -1 exist.
  const int64_t interiorStart = leftAvailable == 0 ? 2 * s : (leftAvailable == 1 ? s : 0);
  const T* edge = srcRow + runEdge1;

  auto P = [&](int64_t pixelOffset, int c) { return static_cast<float>(srcRow[pixelOffset + c]); };
  auto out = [&](int32_t j, int c) -> float& {
    return ringRow[static_cast<ptrdiff_t>(j) * Floats + c];
  };
  int32_t j = 0;

  if (leftAvailable == 0) {
    for (; j < dstWidth && colOffsets[j] == 0; ++j) {  // run 1: taps 0-2 read pixel 0
      const float* w = colWeights + 6 * static_cast<ptrdiff_t>(j);
      const float merged = (w[0] + w[1]) + w[2];
      for (int c = 0; c < Floats; ++c) {
        out(j, c) = P(0, c) * merged + ((P(s, c) * w[3] + P(3 * s, c) * w[5]) + P(2 * s, c) * w[4]);
      }
    }
    for (; j < dstWidth && colOffsets[j] == s; ++j) {  // run 2: taps 0-1 read pixel 0
      const float* w = colWeights + 6 * static_cast<ptrdiff_t>(j);
      const float merged = w[0] + w[1];
      for (int c = 0; c < Floats; ++c) {
        const float head = P(s, c) * w[2] + P(2 * s, c) * w[3];
        const float rest = kOneSample ? (head + P(3 * s, c) * w[4]) + P(4 * s, c) * w[5]
                                      : (head + P(4 * s, c) * w[5]) + P(3 * s, c) * w[4];
        out(j, c) = P(0, c) * merged + rest;
      }
    }
  } else if (leftAvailable == 1) {
    for (; j < dstWidth && colOffsets[j] == 0; ++j) {  // run 2a: taps 0-1 read pixel -1
      const float* w = colWeights + 6 * static_cast<ptrdiff_t>(j);
      const float merged = w[0] + w[1];
      for (int c = 0; c < Floats; ++c) {
        out(j, c) = P(-s, c) * merged +
                    (((P(0, c) * w[2] + P(s, c) * w[3]) + P(3 * s, c) * w[5]) + P(2 * s, c) * w[4]);
      }
    }
  }

  // Run 3: every tap exists; one call for the whole run.
  const int32_t first = j;
  while (j < dstWidth && colOffsets[j] < runEdge3 && colOffsets[j] >= interiorStart)
    ++j;
  if (j > first) interior(first, j - first);

  for (; j < dstWidth && colOffsets[j] == runEdge3; ++j) {  // run 4: taps 4-5 read b - 1
    const float* w = colWeights + 6 * static_cast<ptrdiff_t>(j);
    const int64_t p = colOffsets[j];
    const float merged = w[4] + w[5];
    for (int c = 0; c < Floats; ++c) {
      out(j, c) =
          (((P(p - 2 * s, c) * w[0] + P(p - s, c) * w[1]) + P(p, c) * w[2]) + P(p + s, c) * w[3]) +
          static_cast<float>(edge[c]) * merged;
    }
  }
  for (; j < dstWidth && colOffsets[j] == runEdge2; ++j) {  // run 5: taps 3-5 read b - 1
    const float* w = colWeights + 6 * static_cast<ptrdiff_t>(j);
    const int64_t p = colOffsets[j];
    const float merged = kOneSample ? (w[3] + w[4]) + w[5] : (w[3] + w[5]) + w[4];
    for (int c = 0; c < Floats; ++c) {
      out(j, c) = ((P(p - 2 * s, c) * w[0] + P(p - s, c) * w[1]) + P(p, c) * w[2]) +
                  static_cast<float>(edge[c]) * merged;
    }
  }
  for (; j < dstWidth && colOffsets[j] == runEdge1; ++j) {  // run 6: taps 2-5 read b - 1
    const float* w = colWeights + 6 * static_cast<ptrdiff_t>(j);
    const int64_t p = colOffsets[j];
    const float merged = ((w[2] + w[3]) + w[5]) + w[4];
    for (int c = 0; c < Floats; ++c) {
      out(j, c) =
          (P(p - 2 * s, c) * w[0] + P(p - s, c) * w[1]) + static_cast<float>(edge[c]) * merged;
    }
  }
  // A column that fits none of the runs ends the pass, as in the generic one.
}

}  // namespace

// The interior run goes to the six-tap row pass of the same type, layout and class,
// with the tables positioned at its first column.
#define TOMELET_LANCZOS_ROW_PASS_SIMD(name, T, floats, stride, sixTap)                           \
  void name(const T* srcRow, const int32_t* colOffsets, const float* colWeights, float* ringRow, \
            int32_t dstWidth, int32_t leftAvailable, int32_t sourceColumns) {                    \
    FilterLanczosRowSingle<T, floats>(                                                           \
        srcRow, stride, colOffsets, colWeights, ringRow, dstWidth, leftAvailable, sourceColumns, \
        [&](int32_t j, int32_t count) {                                                          \
          sixTap(srcRow, colOffsets + j, colWeights + 6 * static_cast<ptrdiff_t>(j),             \
                 ringRow + floats * static_cast<ptrdiff_t>(j), count);                           \
        });                                                                                      \
  }
#define TOMELET_LANCZOS_ROW_PASS_SIMD_C3(name, T, sixTap)                                          \
  void name(const T* srcRow, int32_t channels, const int32_t* colOffsets, const float* colWeights, \
            float* ringRow, int32_t dstWidth, int32_t leftAvailable, int32_t sourceColumns) {      \
    FilterLanczosRowSingle<T, 3>(srcRow, channels, colOffsets, colWeights, ringRow, dstWidth,      \
                                 leftAvailable, sourceColumns, [&](int32_t j, int32_t count) {     \
                                   sixTap(srcRow, channels, colOffsets + j,                        \
                                          colWeights + 6 * static_cast<ptrdiff_t>(j),              \
                                          ringRow + 3 * static_cast<ptrdiff_t>(j), count);         \
                                 });                                                               \
  }
#define TOMELET_LANCZOS_ROW_PASS_CLASS(sfx)                                                      \
  TOMELET_LANCZOS_ROW_PASS_SIMD(LanczosRowPass_8u_C4##sfx, uint8_t, 4, 4,                        \
                                SixTapRowPass_8u_C4##sfx)                                        \
  TOMELET_LANCZOS_ROW_PASS_SIMD_C3(LanczosRowPass_8u_C3##sfx, uint8_t, SixTapRowPass_8u_C3##sfx) \
  TOMELET_LANCZOS_ROW_PASS_SIMD(LanczosRowPass_8u_C1##sfx, uint8_t, 1, 1,                        \
                                SixTapRowPass_8u_C1##sfx)                                        \
  TOMELET_LANCZOS_ROW_PASS_SIMD(LanczosRowPass_16u_C4##sfx, uint16_t, 4, 4,                      \
                                SixTapRowPass_16u_C4##sfx)                                       \
  TOMELET_LANCZOS_ROW_PASS_SIMD_C3(LanczosRowPass_16u_C3##sfx, uint16_t,                         \
                                   SixTapRowPass_16u_C3##sfx)                                    \
  TOMELET_LANCZOS_ROW_PASS_SIMD(LanczosRowPass_16u_C1##sfx, uint16_t, 1, 1,                      \
                                SixTapRowPass_16u_C1##sfx)                                       \
  TOMELET_LANCZOS_ROW_PASS_SIMD(LanczosRowPass_32f_C4##sfx, float, 4, 4,                         \
                                SixTapRowPass_32f_C4##sfx)                                       \
  TOMELET_LANCZOS_ROW_PASS_SIMD_C3(LanczosRowPass_32f_C3##sfx, float, SixTapRowPass_32f_C3##sfx) \
  TOMELET_LANCZOS_ROW_PASS_SIMD(LanczosRowPass_32f_C1##sfx, float, 1, 1, SixTapRowPass_32f_C1##sfx)

TOMELET_LANCZOS_ROW_PASS_CLASS(_Sse2)
TOMELET_LANCZOS_ROW_PASS_CLASS(_Sse3)
TOMELET_LANCZOS_ROW_PASS_CLASS(_Ssse3)
TOMELET_LANCZOS_ROW_PASS_CLASS(_Sse41)

#undef TOMELET_LANCZOS_ROW_PASS_CLASS
#undef TOMELET_LANCZOS_ROW_PASS_SIMD_C3
#undef TOMELET_LANCZOS_ROW_PASS_SIMD

}  // namespace tomelet
