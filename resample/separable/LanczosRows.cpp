// Lanczos row managers of every class; the classes differ only in the kernels they
// call. A manager keeps a window of six horizontally filtered source rows (slot 0 on
// top) in the driver's six ring rows, moves rows between slots by exchanging pointers,
// filters each row that enters the window once, and combines the window into every
// destination row. Rows above or below the image are the image's edge row: a copy where
// the edge row is already in a ring, the edge row filtered again where the general walk
// reaches it.

#include <cstddef>
#include <cstdint>

#include "resample/core/RowManagers.h"
#include "resample/separable/LanczosKernelSets.h"

namespace tomelet {
namespace {

struct LanczosWindow {
  float* slot[6];

  // Slots 1..last move up by one; the ring row leaving slot 0 becomes slot `last`.
  void RotateUp(int last) {
    float* top = slot[0];
    for (int k = 0; k < last; ++k) slot[k] = slot[k + 1];
    slot[last] = top;
  }
};

// Filter(row, ring) filters source row `row` (relative to the region's top row) into
// a ring row; Combine(dstRow, weights, window) writes one destination row;
// Copy(from, to) replicates a ring row.
template <typename T, typename Filter, typename Combine, typename Copy>
void RunLanczosWindow(T* dst, int32_t dstStep, int32_t dstHeight,
                      const int32_t* rowOffsets, int32_t srcStep,
                      const float* rowWeights, float* ring0, float* ring1,
                      float* ring2, float* ring3, float* ring4, float* ring5,
                      int32_t topAvailable, int32_t sourceRows,
                      int32_t singleRowAdvance, Filter filterRow, Combine combine,
                      Copy copy) {
  LanczosWindow win{{ring0, ring1, ring2, ring3, ring4, ring5}};
  const int64_t lastRow = static_cast<int64_t>(sourceRows) - 1;
  // With the driver's tables every row filtered lies in the image already; the limit
  // keeps tables that break the anchor rules from reaching outside it.
  const int64_t firstRow = -static_cast<int64_t>(topAvailable > 0 ? topAvailable : 0);
  auto filter = [&](int64_t row, float* ring) {
    filterRow(row < firstRow ? firstRow : (row > lastRow ? lastRow : row), ring);
  };
  // Anchors are handled as row numbers; with the driver's tables rowOffsets[i] is an
  // exact multiple of srcStep. A zero step makes every row the same memory row.
  auto anchorOf = [&](int32_t offset) -> int64_t {
    return srcStep != 0 ? static_cast<int64_t>(offset) / srcStep : 0;
  };
  auto below = [&](int64_t row) { return row < lastRow ? row : lastRow; };

  // Priming: row 0 in slot 3, then the rows below and above it as far as they exist.
  filter(0, win.slot[3]);
  if (sourceRows <= 1) {
    copy(win.slot[3], win.slot[4]);
    copy(win.slot[3], win.slot[5]);
  } else if (sourceRows == 2) {
    filter(1, win.slot[4]);
    copy(win.slot[4], win.slot[5]);
  } else {
    filter(1, win.slot[4]);
    filter(2, win.slot[5]);
  }
  if (topAvailable <= 0) {
    copy(win.slot[3], win.slot[1]);
    copy(win.slot[3], win.slot[2]);
  } else if (topAvailable == 1) {
    filter(-1, win.slot[2]);
    copy(win.slot[2], win.slot[1]);
  } else {
    filter(-2, win.slot[1]);
    filter(-1, win.slot[2]);
  }

  // Just short of the first anchor, so destination row 0 is an advance of one row.
  int64_t lastAnchor = anchorOf(rowOffsets[0]) - 1;
  T* dstRow = dst;
  for (int32_t i = 0; i < dstHeight; ++i) {
    const int64_t n = anchorOf(rowOffsets[i]);
    if (n > lastAnchor) {
      if (singleRowAdvance) {
        win.RotateUp(5);
        if (n + 3 > lastRow) {
          copy(win.slot[4], win.slot[5]);
        } else {
          filter(n + 3, win.slot[5]);
        }
      } else {
        // Fill step j rotates slots 0..6-j and refills slot 6-j; a move of d rows
        // runs steps 1..min(d, 6), so only the rows entering the window are filtered,
        // the bottom one first.
        const int64_t moved = n - lastAnchor;
        for (int j = 1; j <= 6 && (j == 1 || moved >= j); ++j) {
          win.RotateUp(6 - j);
          filter(below(n + 4 - j), win.slot[6 - j]);
        }
      }
      lastAnchor = n;
    }
    combine(dstRow, rowWeights + 6 * static_cast<ptrdiff_t>(i), win.slot);
    dstRow += dstStep;
  }
}

template <typename T>
const T* SourceRow(const T* src, int32_t srcStep, int64_t row) {
  return src + row * srcStep;
}

// Cn managers: three or four filtered samples per pixel at a stride of `channels`.
// The kernels are template arguments, so every call is a direct one.
template <typename T, auto PassC4, auto PassC3, auto Flat, auto C3in4, auto Copy>
void LanczosRowsCn(const T* src, T* dst, int32_t srcStep, int32_t dstStep,
                   int32_t dstWidth, int32_t dstHeight, const int32_t* rowOffsets,
                   const int32_t* colOffsets, const float* rowWeights,
                   const float* colWeights, float* ring0, float* ring1, float* ring2,
                   float* ring3, float* ring4, float* ring5, int32_t leftAvailable,
                   int32_t topAvailable, int32_t sourceColumns, int32_t sourceRows,
                   int32_t singleRowAdvance, int32_t channels, int32_t layout) {
  // Three or four filtered samples within a pixel of three or four: anything else would
  // read past the pixels. The driver never sends it; nothing is touched for it.
  if ((layout != 3 && layout != 4) || channels < layout || channels > 4) return;
  const int32_t ringCount = dstWidth * layout;
  auto filter = [&](int64_t row, float* ring) {
    const T* srcRow = SourceRow(src, srcStep, row);
    if (layout == 3) {
      PassC3(srcRow, channels, colOffsets, colWeights, ring, dstWidth, leftAvailable,
             sourceColumns);
    } else {
      PassC4(srcRow, colOffsets, colWeights, ring, dstWidth, leftAvailable, sourceColumns);
    }
  };
  auto combine = [&](T* dstRow, const float* w, float* const* s) {
    if (channels == layout) {
      Flat(dstRow, ringCount, w, s[0], s[1], s[2], s[3], s[4], s[5]);
    } else {
      C3in4(dstRow, dstWidth, w, s[0], s[1], s[2], s[3], s[4], s[5]);
    }
  };
  auto copy = [&](const float* from, float* to) { Copy(from, to, ringCount); };
  RunLanczosWindow(dst, dstStep, dstHeight, rowOffsets, srcStep, rowWeights, ring0,
                   ring1, ring2, ring3, ring4, ring5, topAvailable, sourceRows,
                   singleRowAdvance, filter, combine, copy);
}

// C1 managers: one sample per pixel, or one plane.
template <typename T, auto PassC1, auto Flat, auto Copy>
void LanczosRowsC1(const T* src, T* dst, int32_t srcStep, int32_t dstStep,
                   int32_t dstWidth, int32_t dstHeight, const int32_t* rowOffsets,
                   const int32_t* colOffsets, const float* rowWeights,
                   const float* colWeights, float* ring0, float* ring1, float* ring2,
                   float* ring3, float* ring4, float* ring5, int32_t leftAvailable,
                   int32_t topAvailable, int32_t sourceColumns, int32_t sourceRows,
                   int32_t singleRowAdvance) {
  auto filter = [&](int64_t row, float* ring) {
    PassC1(SourceRow(src, srcStep, row), colOffsets, colWeights, ring, dstWidth,
           leftAvailable, sourceColumns);
  };
  auto combine = [&](T* dstRow, const float* w, float* const* s) {
    Flat(dstRow, dstWidth, w, s[0], s[1], s[2], s[3], s[4], s[5]);
  };
  auto copy = [&](const float* from, float* to) { Copy(from, to, dstWidth); };
  RunLanczosWindow(dst, dstStep, dstHeight, rowOffsets, srcStep, rowWeights, ring0,
                   ring1, ring2, ring3, ring4, ring5, topAvailable, sourceRows,
                   singleRowAdvance, filter, combine, copy);
}

}  // namespace

// A class's six managers, built from its kernel set (LanczosKernelSets.h).
#define TOMELET_LANCZOS_ROWS_CN(name, T, set)                                         \
  void name(const T* src, T* dst, int32_t srcStep, int32_t dstStep, int32_t dstWidth, \
            int32_t dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,  \
            const float* rowWeights, const float* colWeights, float* ring0,           \
            float* ring1, float* ring2, float* ring3, float* ring4, float* ring5,     \
            int32_t leftAvailable, int32_t topAvailable, int32_t sourceColumns,       \
            int32_t sourceRows, int32_t singleRowAdvance, int32_t channels,           \
            int32_t layout) {                                                         \
    LanczosRowsCn<T, set.rowPassC4, set.rowPassC3, set.columnFlat, set.columnC3in4,   \
                  set.copyRow>(src, dst, srcStep, dstStep, dstWidth, dstHeight,       \
                               rowOffsets, colOffsets, rowWeights, colWeights, ring0, \
                               ring1, ring2, ring3, ring4, ring5, leftAvailable,      \
                               topAvailable, sourceColumns, sourceRows,               \
                               singleRowAdvance, channels, layout);                   \
  }

#define TOMELET_LANCZOS_ROWS_C1(name, T, set)                                         \
  void name(const T* src, T* dst, int32_t srcStep, int32_t dstStep, int32_t dstWidth, \
            int32_t dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,  \
            const float* rowWeights, const float* colWeights, float* ring0,           \
            float* ring1, float* ring2, float* ring3, float* ring4, float* ring5,     \
            int32_t leftAvailable, int32_t topAvailable, int32_t sourceColumns,       \
            int32_t sourceRows, int32_t singleRowAdvance, int32_t /*channels*/,       \
            int32_t /*layout*/) {                                                     \
    LanczosRowsC1<T, set.rowPassC1, set.columnFlat, set.copyRow>(                     \
        src, dst, srcStep, dstStep, dstWidth, dstHeight, rowOffsets, colOffsets,      \
        rowWeights, colWeights, ring0, ring1, ring2, ring3, ring4, ring5,             \
        leftAvailable, topAvailable, sourceColumns, sourceRows, singleRowAdvance);    \
  }

#define TOMELET_LANCZOS_ROWS_CLASS(sfx, kernels)                                      \
  TOMELET_LANCZOS_ROWS_CN(LanczosRows_8u_Cn##sfx, uint8_t, kernels.u8)                \
  TOMELET_LANCZOS_ROWS_CN(LanczosRows_16u_Cn##sfx, uint16_t, kernels.u16)             \
  TOMELET_LANCZOS_ROWS_CN(LanczosRows_32f_Cn##sfx, float, kernels.f32)                \
  TOMELET_LANCZOS_ROWS_C1(LanczosRows_8u_C1##sfx, uint8_t, kernels.u8)                \
  TOMELET_LANCZOS_ROWS_C1(LanczosRows_16u_C1##sfx, uint16_t, kernels.u16)             \
  TOMELET_LANCZOS_ROWS_C1(LanczosRows_32f_C1##sfx, float, kernels.f32)

TOMELET_LANCZOS_ROWS_CLASS(, LanczosKernels)
TOMELET_LANCZOS_ROWS_CLASS(_Sse, LanczosKernels_Sse)
TOMELET_LANCZOS_ROWS_CLASS(_Sse2, LanczosKernels_Sse2)
TOMELET_LANCZOS_ROWS_CLASS(_Sse3, LanczosKernels_Sse3)
TOMELET_LANCZOS_ROWS_CLASS(_Ssse3, LanczosKernels_Ssse3)
TOMELET_LANCZOS_ROWS_CLASS(_Sse41, LanczosKernels_Sse41)

#undef TOMELET_LANCZOS_ROWS_CLASS
#undef TOMELET_LANCZOS_ROWS_CN
#undef TOMELET_LANCZOS_ROWS_C1

}  // namespace tomelet
