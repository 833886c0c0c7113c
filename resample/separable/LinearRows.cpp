// Linear row managers: two ring rows hold the filtered source rows above and below the
// sample position; roles swap as the window moves, rows are never copied.

#include <cstddef>
#include <utility>

#include "resample/core/RowManagers.h"
#include "resample/separable/LinearPasses.h"

namespace tomelet {
namespace {

// Holds the five passes a row manager calls. RW is the stored row-weight type, converted per
// destination row to RowWeight; CW and R must match the row passes' column weight and ring types.
template <typename T, typename RW, typename CW, typename R, typename RowWeight>
struct LinearPasses {
  void (*rowC4)(const T*, int32_t, const int32_t*, const CW*, R*);
  void (*rowC3)(const T*, int32_t, int32_t, const int32_t*, const CW*, R*);
  void (*rowC1)(const T*, int32_t, const int32_t*, const CW*, R*);
  // Used for C1 managers with dstWidth samples and for rows whose channels equal layout with
  // dstWidth x layout samples.
  void (*column)(T*, int32_t, RowWeight, const R*, const R*);
  // Used when channels differs from layout: it writes three ring samples per four-sample
  // destination pixel.
  void (*columnC3in4)(T*, int32_t, RowWeight, const R*, const R*);
};

// samplesPerPixel 0 selects the one-sample passes (C1 managers ignore channels and layout).
template <typename T, typename RW, typename CW, typename R, typename RowWeight>
void LinearRows(const LinearPasses<T, RW, CW, R, RowWeight>& passes, bool oneSample,
                const T* src, T* dst, int32_t srcStep, int32_t dstStep, int32_t dstWidth,
                int32_t dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                const RW* rowWeights, const CW* colWeights, R* ring0, R* ring1, int32_t channels,
                int32_t layout) {
  // C1 managers always take rowC1. Otherwise, layout 3 reads three samples per pixel at a stride
  // of channels, and every other layout takes rowC4.
  auto filter = [&](const T* row, R* ring) {
    if (oneSample) {
      passes.rowC1(row, dstWidth, colOffsets, colWeights, ring);
    } else if (layout == 3) {
      passes.rowC3(row, dstWidth, channels, colOffsets, colWeights, ring);
    } else {
      passes.rowC4(row, dstWidth, colOffsets, colWeights, ring);
    }
  };
  // A negative srcStep makes row offsets decrease, and beyond flips every comparison to match.
  const bool forward = srcStep > 0;
  // Past the window in the direction of the step.
  auto beyond = [forward](int64_t a, int64_t b) { return forward ? a > b : a < b; };

  // ring1 starts as lower, holding the row at rowOffsets[0]; the swap for the first destination
  // row makes it upper, so that row is filtered only once.
  R* upper = ring0;
  R* lower = ring1;
  filter(src + rowOffsets[0], ring1);
  // One row before the first, so that the first destination row counts as a move.
  int64_t current = forward ? int64_t{rowOffsets[0]} - 1 : int64_t{rowOffsets[0]} + 1;

  // Rings follow only offsets that move in the step direction, and for any other e they keep their
  // rows. For example, with srcStep 100 and offsets 0, 0, 100, 300: row 0 filters 100; row 1
  // reuses both rings; row 2 swaps and filters 200; row 3 swaps and filters 400 and 300.
  for (int32_t i = 0; i < dstHeight; ++i) {
    const int64_t e = rowOffsets[i];
    if (beyond(e, current)) {
      // After the swap, upper holds the old lower row, which is row e when e moved exactly one
      // step. Lower always needs the row one step past e, so the row offsets must leave that row
      // inside the source.
      std::swap(upper, lower);
      filter(src + e + srcStep, lower);
      // When e moved more than one step, the swapped-in row is not row e and is filtered again.
      // int64 keeps current + srcStep from overflowing int32.
      if (beyond(e, current + srcStep)) filter(src + e, upper);
      current = e;
    }
    T* dstRow = dst + static_cast<ptrdiff_t>(i) * dstStep;
    // Fixed-point row weights are stored as uint16 and widened to int32, while float weights pass
    // through unchanged.
    const RowWeight w = static_cast<RowWeight>(rowWeights[i]);
    if (oneSample) {
      passes.column(dstRow, dstWidth, w, upper, lower);
    } else if (channels == layout) {
      passes.column(dstRow, dstWidth * layout, w, upper, lower);
    } else {
      passes.columnC3in4(dstRow, dstWidth, w, upper, lower);
    }
  }
}

// Class 0 tables, one per sample type, each pairing row and column passes that share a ring type.
const LinearPasses<uint8_t, uint16_t, WeightPair, int16_t, int32_t> kPasses8u = {
    LinearRowPass_8u_C4, LinearRowPass_8u_C3, LinearRowPass_8u_C1, LinearColumnPass_8u,
    LinearColumnPass_8u_C3in4};
const LinearPasses<uint16_t, uint16_t, WeightPair, uint16_t, int32_t> kPasses16u = {
    LinearRowPass_16u_C4, LinearRowPass_16u_C3, LinearRowPass_16u_C1, LinearColumnPass_16u,
    LinearColumnPass_16u_C3in4};
const LinearPasses<int16_t, uint16_t, WeightPair, int16_t, int32_t> kPasses16s = {
    LinearRowPass_16s_C4, LinearRowPass_16s_C3, LinearRowPass_16s_C1, LinearColumnPass_16s,
    LinearColumnPass_16s_C3in4};
const LinearPasses<float, float, float, float, float> kPasses32f = {
    LinearRowPass_32f_C4, LinearRowPass_32f_C3, LinearRowPass_32f_C1, LinearColumnPass_32f,
    LinearColumnPass_32f_C3in4};

// Class 1: the class 0 float passes but its own C1 row pass and full column pass.
const LinearPasses<float, float, float, float, float> kPasses32f_Sse = {
    LinearRowPass_32f_C4, LinearRowPass_32f_C3, LinearRowPass_32f_C1_Sse,
    LinearColumnPass_32f_Sse, LinearColumnPass_32f_C3in4};

// Classes 2-5; rowC3 and rowC4 name the members a class shares with a lower one.
#define TOMELET_LINEAR_PASS_SETS(sfx, rowC3_16u, rowsC4C3_32f)                               \
  const LinearPasses<uint8_t, uint16_t, WeightPair, int16_t, int32_t> kPasses8u##sfx = {     \
      LinearRowPass_8u_C4##sfx, LinearRowPass_8u_C3##sfx, LinearRowPass_8u_C1##sfx,          \
      LinearColumnPass_8u##sfx, LinearColumnPass_8u_C3in4##sfx};                             \
  const LinearPasses<uint16_t, uint16_t, WeightPair, uint16_t, int32_t> kPasses16u##sfx = {  \
      LinearRowPass_16u_C4##sfx, LinearRowPass_16u_C3##rowC3_16u, LinearRowPass_16u_C1##sfx, \
      LinearColumnPass_16u##sfx, LinearColumnPass_16u_C3in4##sfx};                           \
  const LinearPasses<int16_t, uint16_t, WeightPair, int16_t, int32_t> kPasses16s##sfx = {    \
      LinearRowPass_16s_C4##sfx, LinearRowPass_16s_C3##sfx, LinearRowPass_16s_C1##sfx,       \
      LinearColumnPass_16s##sfx, LinearColumnPass_16s_C3in4##sfx};                           \
  const LinearPasses<float, float, float, float, float> kPasses32f##sfx = {                  \
      LinearRowPass_32f_C4##rowsC4C3_32f, LinearRowPass_32f_C3##rowsC4C3_32f,                \
      LinearRowPass_32f_C1##sfx, LinearColumnPass_32f##sfx, LinearColumnPass_32f_C3in4##sfx};
// _Sse41 takes _Ssse3's 16u C3 row pass, and _Sse3 takes _Sse2's float C4 and C3 row passes; every
// other entry uses the table's own suffix.
TOMELET_LINEAR_PASS_SETS(_Sse2, _Sse2, _Sse2)
TOMELET_LINEAR_PASS_SETS(_Sse3, _Sse3, _Sse2)
TOMELET_LINEAR_PASS_SETS(_Ssse3, _Ssse3, _Ssse3)
TOMELET_LINEAR_PASS_SETS(_Sse41, _Ssse3, _Sse41)
#undef TOMELET_LINEAR_PASS_SETS

}  // namespace

// Defines one exported manager that forwards to LinearRows with a fixed pass table and a fixed
// oneSample value.
#define TOMELET_LINEAR_ROWS(name, T, RW, CW, R, passes, oneSample)                           \
  void name(const T* src, T* dst, int32_t srcStep, int32_t dstStep, int32_t dstWidth,        \
            int32_t dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,         \
            const RW* rowWeights, const CW* colWeights, R* ring0, R* ring1, int32_t channels, \
            int32_t layout) {                                                                \
    LinearRows(passes, oneSample, src, dst, srcStep, dstStep, dstWidth, dstHeight,           \
               rowOffsets, colOffsets, rowWeights, colWeights, ring0, ring1, channels,       \
               layout);                                                                      \
  }
// Cn managers choose passes from channels and layout, and C1 managers ignore both. Class 1 has
// managers only for 32f, and each suffix of classes 2 to 5 gets all eight.
TOMELET_LINEAR_ROWS(LinearRows_8u_Cn, uint8_t, uint16_t, WeightPair, int16_t, kPasses8u, false)
TOMELET_LINEAR_ROWS(LinearRows_16u_Cn, uint16_t, uint16_t, WeightPair, uint16_t, kPasses16u, false)
TOMELET_LINEAR_ROWS(LinearRows_32f_Cn, float, float, float, float, kPasses32f, false)
TOMELET_LINEAR_ROWS(LinearRows_16s_Cn, int16_t, uint16_t, WeightPair, int16_t, kPasses16s, false)
TOMELET_LINEAR_ROWS(LinearRows_8u_C1, uint8_t, uint16_t, WeightPair, int16_t, kPasses8u, true)
TOMELET_LINEAR_ROWS(LinearRows_16u_C1, uint16_t, uint16_t, WeightPair, uint16_t, kPasses16u, true)
TOMELET_LINEAR_ROWS(LinearRows_32f_C1, float, float, float, float, kPasses32f, true)
TOMELET_LINEAR_ROWS(LinearRows_16s_C1, int16_t, uint16_t, WeightPair, int16_t, kPasses16s, true)

TOMELET_LINEAR_ROWS(LinearRows_32f_Cn_Sse, float, float, float, float, kPasses32f_Sse, false)
TOMELET_LINEAR_ROWS(LinearRows_32f_C1_Sse, float, float, float, float, kPasses32f_Sse, true)

#define TOMELET_LINEAR_CLASS_ROWS(sfx)                                                       \
  TOMELET_LINEAR_ROWS(LinearRows_8u_Cn##sfx, uint8_t, uint16_t, WeightPair, int16_t,         \
                      kPasses8u##sfx, false)                                                 \
  TOMELET_LINEAR_ROWS(LinearRows_16u_Cn##sfx, uint16_t, uint16_t, WeightPair, uint16_t,      \
                      kPasses16u##sfx, false)                                                \
  TOMELET_LINEAR_ROWS(LinearRows_32f_Cn##sfx, float, float, float, float, kPasses32f##sfx,   \
                      false)                                                                 \
  TOMELET_LINEAR_ROWS(LinearRows_16s_Cn##sfx, int16_t, uint16_t, WeightPair, int16_t,        \
                      kPasses16s##sfx, false)                                                \
  TOMELET_LINEAR_ROWS(LinearRows_8u_C1##sfx, uint8_t, uint16_t, WeightPair, int16_t,         \
                      kPasses8u##sfx, true)                                                  \
  TOMELET_LINEAR_ROWS(LinearRows_16u_C1##sfx, uint16_t, uint16_t, WeightPair, uint16_t,      \
                      kPasses16u##sfx, true)                                                 \
  TOMELET_LINEAR_ROWS(LinearRows_32f_C1##sfx, float, float, float, float, kPasses32f##sfx,   \
                      true)                                                                  \
  TOMELET_LINEAR_ROWS(LinearRows_16s_C1##sfx, int16_t, uint16_t, WeightPair, int16_t,        \
                      kPasses16s##sfx, true)
TOMELET_LINEAR_CLASS_ROWS(_Sse2)
TOMELET_LINEAR_CLASS_ROWS(_Sse3)
TOMELET_LINEAR_CLASS_ROWS(_Ssse3)
TOMELET_LINEAR_CLASS_ROWS(_Sse41)
#undef TOMELET_LINEAR_CLASS_ROWS
#undef TOMELET_LINEAR_ROWS

}  // namespace tomelet
