// Horizontal half of the three-lobe Lanczos resize for the generic class (the SSE
// class calls these very functions). One call filters one source row into a ring
// row of floats, replicating the image's outermost pixel where a tap falls past an
// edge, so the source row is read in place without a padded copy.
//
// Every product and partial sum is a double (integer samples and float weights enter
// exactly) and the value is rounded to float once, when it is stored. The grouping of
// each sum is part of the result: changing it changes low bits of the ring values and,
// through the column pass, occasionally a destination sample.

#include <cstdint>

#include "resample/separable/SixTapPasses.h"

namespace tomelet {
namespace {

// Floats is the number of samples filtered per pixel (4, 3 or 1); stride the
// distance between pixels in samples.
template <typename T, int Floats>
void FilterLanczosRow(const T* srcRow, int32_t stride, const int32_t* colOffsets,
                      const float* colWeights, float* ringRow, int32_t dstWidth,
                      int32_t leftAvailable, int32_t sourceColumns) {
  // Offsets are compared in 64 bits so that a far-right edge cannot wrap.
  const int64_t s = stride;
  const int64_t b = sourceColumns;
  // Outside the callers' guarantees (too few pixels right of the left edge runs, or
  // centres left of where the interior taps exist) the pass stops rather than read
  // outside the row: no run matches such a column.
  if (b < 1 || (leftAvailable == 0 && b < 5) || (leftAvailable == 1 && b < 4)) return;
  constexpr int64_t kNone = INT64_MIN;
  const int64_t runEdge3 = b >= 3 ? (b - 3) * s : kNone;
  const int64_t runEdge2 = b >= 2 ? (b - 2) * s : kNone;
  const int64_t runEdge1 = (b - 1) * s;
  // Any count but 0 and 1 (a negative one too) means pixels -2 and -1 exist.
  const int64_t interiorStart = leftAvailable == 0 ? 2 * s : (leftAvailable == 1 ? s : 0);
  const T* edge = srcRow + runEdge1;  // pixel b - 1, the last one ever read

  int32_t j = 0;
  auto sample = [&](int64_t pixelOffset, int c) -> double {
    return static_cast<double>(srcRow[pixelOffset + c]);
  };

  if (leftAvailable == 0) {
    // Centre on pixel 0: taps 0 to 2 all read pixel 0.
    for (; j < dstWidth && colOffsets[j] == 0; ++j) {
      const float* w = colWeights + 6 * j;
      const double merged = (static_cast<double>(w[0]) + w[1]) + w[2];
      for (int c = 0; c < Floats; ++c) {
        double v = sample(s, c) * w[3] + sample(2 * s, c) * w[4];
        v = v + sample(3 * s, c) * w[5];
        v = v + sample(0, c) * merged;
        ringRow[j * Floats + c] = static_cast<float>(v);
      }
    }
    // Centre on pixel 1: taps 0 and 1 read pixel 0.
    for (; j < dstWidth && colOffsets[j] == s; ++j) {
      const float* w = colWeights + 6 * j;
      const double merged = static_cast<double>(w[0]) + w[1];
      for (int c = 0; c < Floats; ++c) {
        double v = sample(s, c) * w[2] + sample(2 * s, c) * w[3];
        v = v + sample(3 * s, c) * w[4];
        v = v + sample(4 * s, c) * w[5];
        v = v + sample(0, c) * merged;
        ringRow[j * Floats + c] = static_cast<float>(v);
      }
    }
  } else if (leftAvailable == 1) {
    // Centre on pixel 0 with one pixel to its left: taps 0 and 1 read pixel -1.
    for (; j < dstWidth && colOffsets[j] == 0; ++j) {
      const float* w = colWeights + 6 * j;
      const double merged = static_cast<double>(w[0]) + w[1];
      for (int c = 0; c < Floats; ++c) {
        double v = sample(0, c) * w[2] + sample(s, c) * w[3];
        v = v + sample(2 * s, c) * w[4];
        v = v + sample(3 * s, c) * w[5];
        v = v + sample(-s, c) * merged;
        ringRow[j * Floats + c] = static_cast<float>(v);
      }
    }
  }

  // Interior: all six taps exist. Tap by tap over the channels, so the channels can
  // share vector lanes; each channel's sum still takes its taps in order.
  for (; j < dstWidth && colOffsets[j] < runEdge3 && colOffsets[j] >= interiorStart; ++j) {
    const float* w = colWeights + 6 * j;
    const T* tap = srcRow + (colOffsets[j] - 2 * s);
    double v[Floats];
    for (int c = 0; c < Floats; ++c) v[c] = static_cast<double>(tap[c]) * w[0];
    for (int k = 1; k < 6; ++k) {
      tap += s;
      const double wk = w[k];
      for (int c = 0; c < Floats; ++c) v[c] = v[c] + static_cast<double>(tap[c]) * wk;
    }
    for (int c = 0; c < Floats; ++c) ringRow[j * Floats + c] = static_cast<float>(v[c]);
  }
  // Right edge: the taps past pixel b - 1 merge into it.
  for (; j < dstWidth && colOffsets[j] == runEdge3; ++j) {
    const float* w = colWeights + 6 * j;
    const int64_t p = colOffsets[j];
    const double merged = static_cast<double>(w[4]) + w[5];
    for (int c = 0; c < Floats; ++c) {
      double v = sample(p - 2 * s, c) * w[0] + sample(p - s, c) * w[1];
      v = v + sample(p, c) * w[2];
      v = v + sample(p + s, c) * w[3];
      v = v + static_cast<double>(edge[c]) * merged;
      ringRow[j * Floats + c] = static_cast<float>(v);
    }
  }
  for (; j < dstWidth && colOffsets[j] == runEdge2; ++j) {
    const float* w = colWeights + 6 * j;
    const int64_t p = colOffsets[j];
    const double merged = (static_cast<double>(w[3]) + w[4]) + w[5];
    for (int c = 0; c < Floats; ++c) {
      double v = sample(p - 2 * s, c) * w[0] + sample(p - s, c) * w[1];
      v = v + sample(p, c) * w[2];
      v = v + static_cast<double>(edge[c]) * merged;
      ringRow[j * Floats + c] = static_cast<float>(v);
    }
  }
  for (; j < dstWidth && colOffsets[j] == runEdge1; ++j) {
    const float* w = colWeights + 6 * j;
    const int64_t p = colOffsets[j];
    const double merged = ((static_cast<double>(w[2]) + w[3]) + w[4]) + w[5];
    for (int c = 0; c < Floats; ++c) {
      double v = sample(p - 2 * s, c) * w[0] + sample(p - s, c) * w[1];
      v = v + static_cast<double>(edge[c]) * merged;
      ringRow[j * Floats + c] = static_cast<float>(v);
    }
  }
  // A column that fits none of the runs (a centre past the image, or one that went
  // back to the left) ends the pass: it and the later columns are not written.
}

}  // namespace

#define TOMELET_LANCZOS_ROW_PASS(name, T, floats, stride)                              \
  void name(const T* srcRow, const int32_t* colOffsets, const float* colWeights,      \
            float* ringRow, int32_t dstWidth, int32_t leftAvailable,                   \
            int32_t sourceColumns) {                                                   \
    FilterLanczosRow<T, floats>(srcRow, stride, colOffsets, colWeights, ringRow,       \
                                dstWidth, leftAvailable, sourceColumns);               \
  }
#define TOMELET_LANCZOS_ROW_PASS_C3(name, T)                                           \
  void name(const T* srcRow, int32_t channels, const int32_t* colOffsets,              \
            const float* colWeights, float* ringRow, int32_t dstWidth,                 \
            int32_t leftAvailable, int32_t sourceColumns) {                            \
    FilterLanczosRow<T, 3>(srcRow, channels, colOffsets, colWeights, ringRow,          \
                           dstWidth, leftAvailable, sourceColumns);                    \
  }

TOMELET_LANCZOS_ROW_PASS(LanczosRowPass_8u_C4, uint8_t, 4, 4)
TOMELET_LANCZOS_ROW_PASS_C3(LanczosRowPass_8u_C3, uint8_t)
TOMELET_LANCZOS_ROW_PASS(LanczosRowPass_8u_C1, uint8_t, 1, 1)
TOMELET_LANCZOS_ROW_PASS(LanczosRowPass_16u_C4, uint16_t, 4, 4)
TOMELET_LANCZOS_ROW_PASS_C3(LanczosRowPass_16u_C3, uint16_t)
TOMELET_LANCZOS_ROW_PASS(LanczosRowPass_16u_C1, uint16_t, 1, 1)
TOMELET_LANCZOS_ROW_PASS(LanczosRowPass_32f_C4, float, 4, 4)
TOMELET_LANCZOS_ROW_PASS_C3(LanczosRowPass_32f_C3, float)
TOMELET_LANCZOS_ROW_PASS(LanczosRowPass_32f_C1, float, 1, 1)

#undef TOMELET_LANCZOS_ROW_PASS
#undef TOMELET_LANCZOS_ROW_PASS_C3

}  // namespace tomelet
