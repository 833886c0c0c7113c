// Cubic row managers: every source row in use is filtered once into a float ring row;
// a window of four ring rows slides down with the base row by rotating pointers.

#include <cstddef>

#include "resample/core/RowManagers.h"
#include "resample/separable/CubicPasses.h"

namespace tomelet {
namespace {

// The five passes of one sample type and class. CubicRows reaches them only through these
// pointers: the three row passes fill one float ring row from a source row, and the two column
// passes blend four ring rows into one destination row.
template <typename T>
struct CubicPassSet {
  void (*rowC4)(const T*, int32_t, const int32_t*, const float*, float*);
  // Also takes channels, from which the shown row passes derive the source pixel stride.
  void (*rowC3)(const T*, int32_t, int32_t, const int32_t*, const float*, float*);
  void (*rowC1)(const T*, int32_t, const int32_t*, const float*, float*);
  void (*column)(T*, int32_t, float, const float*, const float*, const float*, const float*);
  void (*columnC3in4)(T*, int32_t, float, const float*, const float*, const float*,
                      const float*);
};

// Writes dstHeight destination rows, each blended from the four ring rows around rowOffsets[i]
// with weight rowFractions[i]. Each ring buffer needs dstWidth times 1, 3 or 4 floats, to match
// the row pass that fills it.
template <typename T>
void CubicRows(const CubicPassSet<T>& passes, bool oneSample, const T* src, T* dst,
               int32_t srcStep, int32_t dstStep, int32_t dstWidth, int32_t dstHeight,
               const int32_t* rowOffsets, const int32_t* colOffsets, const float* rowFractions,
               const float* colFractions, float* ring0, float* ring1, float* ring2, float* ring3,
               int32_t channels, int32_t layout) {
  // One-sample managers use rowC1. Layout 3 uses rowC3, with 3 floats per ring pixel, and any
  // other layout uses rowC4, with 4.
  auto filter = [&](int64_t offset, float* ring) {
    const T* row = src + offset;
    if (oneSample) {
      passes.rowC1(row, dstWidth, colOffsets, colFractions, ring);
    } else if (layout == 3) {
      passes.rowC3(row, dstWidth, channels, colOffsets, colFractions, ring);
    } else {
      passes.rowC4(row, dstWidth, colOffsets, colFractions, ring);
    }
  };
  const int64_t s = srcStep;
  // srcStep may be negative. beyond(a, b) then means that a lies further along srcStep than b,
  // whichever the sign.
  const bool forward = s > 0;
  auto beyond = [forward](int64_t a, int64_t b) { return forward ? a > b : a < b; };

  // Prime rows b-1, b, b+1 of the first base row. The window is kept as if its base were
  // one row earlier (ring0 the row that is about to leave), so the first destination row
  // is an ordinary move by one row.
  const int64_t first = rowOffsets[0];
  filter(first - s, ring1);
  filter(first, ring2);
  filter(first + s, ring3);
  float* window[4] = {ring0, ring1, ring2, ring3};
  // last is one element, not one row, before first, so the first iteration takes advance 1 and
  // fills ring0 with row first + 2s.
  int64_t last = forward ? first - 1 : first + 1;

  for (int32_t i = 0; i < dstHeight; ++i) {
    const int64_t p = rowOffsets[i];
    // Only a base row beyond the current one moves the window; an equal offset reuses it
    // unchanged.
    if (beyond(p, last)) {
      // advance is the number of rows the base moved, capped at 4 when no row is kept. Example:
      // with last 1000, s 100 and p 1200, k = 1 fails (1200 > 1200 is false), so the loop stops at
      // k = 2 and two rows are refilled.
      int advance = 4;
      for (int k = 1; k <= 3; ++k) {
        if (beyond(last + (k + 1) * s, p)) {
          advance = k;
          break;
        }
      }
      float* moved[4];
      // window[j] holds row last + (j - 1)s, so moved[k] keeps row p + (k - 1)s. In the example,
      // moved[0] and moved[1] keep rows 1100 and 1200.
      for (int k = 0; k < 4; ++k) moved[k] = window[(k + advance) & 3];
      // The buffers that left now sit at the end; fill them from the bottom row up.
      for (int k = 0; k < advance; ++k) filter(p + (2 - k) * s, moved[3 - k]);
      for (int k = 0; k < 4; ++k) window[k] = moved[k];
      last = p;
    }
    // dstStep counts elements of T, not bytes.
    T* dstRow = dst + static_cast<ptrdiff_t>(i) * dstStep;
    if (oneSample) {
      passes.column(dstRow, dstWidth, rowFractions[i], window[0], window[1], window[2],
                    window[3]);
    } else if (channels == layout) {
      passes.column(dstRow, dstWidth * layout, rowFractions[i], window[0], window[1], window[2],
                    window[3]);
    } else {
      passes.columnC3in4(dstRow, dstWidth, rowFractions[i], window[0], window[1], window[2],
                         window[3]);
    }
  }
}

// The passes of one type and class; every class's managers call only their class's passes.
#define TOMELET_CUBIC_PASS_SET(T, tag, sfx)                                                  \
  const CubicPassSet<T> kPasses##tag##sfx = {                                                \
      CubicRowPass_##tag##_C4##sfx, CubicRowPass_##tag##_C3##sfx,                            \
      CubicRowPass_##tag##_C1##sfx, CubicColumnPass_##tag##sfx,                              \
      CubicColumnPass_##tag##_C3in4##sfx};
#define TOMELET_CUBIC_CLASS_PASS_SETS(sfx)                                                   \
  TOMELET_CUBIC_PASS_SET(uint8_t, 8u, sfx)                                                   \
  TOMELET_CUBIC_PASS_SET(uint16_t, 16u, sfx)                                                 \
  TOMELET_CUBIC_PASS_SET(float, 32f, sfx)
// The empty suffix selects the passes without a suffix; each further line builds the three pass
// sets of one class.
TOMELET_CUBIC_CLASS_PASS_SETS()
TOMELET_CUBIC_CLASS_PASS_SETS(_Sse)
TOMELET_CUBIC_CLASS_PASS_SETS(_Sse2)
TOMELET_CUBIC_CLASS_PASS_SETS(_Sse3)
TOMELET_CUBIC_CLASS_PASS_SETS(_Ssse3)
TOMELET_CUBIC_CLASS_PASS_SETS(_Sse41)
#undef TOMELET_CUBIC_CLASS_PASS_SETS
#undef TOMELET_CUBIC_PASS_SET

}  // namespace

#define TOMELET_CUBIC_ROWS(name, T, passes, oneSample)                                       \
  void name(const T* src, T* dst, int32_t srcStep, int32_t dstStep, int32_t dstWidth,        \
            int32_t dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,         \
            const float* rowFractions, const float* colFractions, float* ring0, float* ring1, \
            float* ring2, float* ring3, int32_t channels, int32_t layout) {                  \
    CubicRows(passes, oneSample, src, dst, srcStep, dstStep, dstWidth, dstHeight, rowOffsets, \
              colOffsets, rowFractions, colFractions, ring0, ring1, ring2, ring3, channels,  \
              layout);                                                                       \
  }
// Each class gets six managers: Cn and C1 for each sample type. Both share that type's pass set
// and differ only in oneSample.
#define TOMELET_CUBIC_CLASS_ROWS(sfx)                                                        \
  TOMELET_CUBIC_ROWS(CubicRows_8u_Cn##sfx, uint8_t, kPasses8u##sfx, false)                   \
  TOMELET_CUBIC_ROWS(CubicRows_16u_Cn##sfx, uint16_t, kPasses16u##sfx, false)                \
  TOMELET_CUBIC_ROWS(CubicRows_32f_Cn##sfx, float, kPasses32f##sfx, false)                   \
  TOMELET_CUBIC_ROWS(CubicRows_8u_C1##sfx, uint8_t, kPasses8u##sfx, true)                    \
  TOMELET_CUBIC_ROWS(CubicRows_16u_C1##sfx, uint16_t, kPasses16u##sfx, true)                 \
  TOMELET_CUBIC_ROWS(CubicRows_32f_C1##sfx, float, kPasses32f##sfx, true)
TOMELET_CUBIC_CLASS_ROWS()
TOMELET_CUBIC_CLASS_ROWS(_Sse)
TOMELET_CUBIC_CLASS_ROWS(_Sse2)
TOMELET_CUBIC_CLASS_ROWS(_Sse3)
TOMELET_CUBIC_CLASS_ROWS(_Ssse3)
TOMELET_CUBIC_CLASS_ROWS(_Sse41)
#undef TOMELET_CUBIC_CLASS_ROWS
#undef TOMELET_CUBIC_ROWS

}  // namespace tomelet
