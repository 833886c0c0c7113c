#pragma once
// The super-sampling (area-averaging) kernel of every processor class. Each destination
// pixel is the sum of the source samples under its footprint of xScale by yScale source
// pixels, partly covered rows and columns weighted by the covered fraction, times `area`.
//
// The walk over rows and columns is the same in every class; what a class fixes is its
// arithmetic (SuperSampleArith.h): the floor, the weighted row add, the precision of the
// horizontal sums and the order in which their terms are added. A kernel is
// SuperSampleKernel<Arith> bound to its class's column-sum helper and zero-fill.
//
// Where this departs from the plain algorithm, it is on purpose and holds in every class:
//  - Rows at or past `srcRows` and pixel slots at or past `srcColumns` contribute
//    nothing and are never read, so a footprint that the driver's 1e-7 allowance (or a
//    destination raised to one pixel) stretches past the region reads nothing outside it.
//  - Integer outputs saturate to the sample range (NaN gives 0) instead of keeping the
//    low bits, so a full-scale block whose float roundings reach 65536 stays 65535.
//  - Whole-block group sums are 64-bit, and column sums switch to 64-bit entries when
//    a band is tall enough for 32-bit sums to wrap, so no block size wraps.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "resample/core/RowManagers.h"
#include "resample/supersample/SuperSampleAddRows.h"
#include "resample/supersample/SuperSampleArith.h"

namespace tomelet::supersample {

using ZeroFillFn = ResampleStatus (*)(void* p, int32_t bytes);

// The double nearest 1e-7: weights at or below it are negligible (strict tests).
inline constexpr double kNegligible = 1e-7;

// A whole count from a floor that may be out of range: large values are capped (the
// row and column bounds cut them down anyway), NaN gives INT32_MIN like the helper.
inline int64_t WholeCount(double floored) {
  if (floored >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  return TruncateToInt32(floored);
}

template <typename T>
inline T ToSample(double x) {
  if constexpr (std::is_same_v<T, float>) {
    return static_cast<float>(x);
  } else {
    constexpr double kMax = sizeof(T) == 1 ? 255.0 : 65535.0;
    // x already holds the 0.5 of round-half-up; NaN and negatives fail the first test.
    if (!(x >= 0.0)) return 0;
    if (x >= kMax + 1.0) return static_cast<T>(kMax);
    return static_cast<T>(TruncateToInt32(x));
  }
}

// Integer sums are rounded half up: + 0.5, then truncated. Float sums are scaled only.
template <typename T>
inline T ScaledSample(double sum, double area) {
  if constexpr (std::is_same_v<T, float>) {
    return ToSample<T>(sum * area);
  } else {
    return ToSample<T>(sum * area + 0.5);
  }
}

// Source pixels [begin, end) clipped to [0, limit).
struct Span {
  int64_t begin;
  int64_t end;
};
inline Span Clip(int64_t begin, int64_t end, int64_t limit) {
  if (begin < 0) begin = 0;
  if (end > limit) end = limit;
  if (end < begin) end = begin;
  return {begin, end};
}

struct Layout {
  int32_t stride;  // samples per pixel, in source, destination and accumulator
  int32_t summed;  // leading samples of each pixel that are averaged
};

// The float-accumulator row and the walks that fill it and read it back.
template <typename Arith, typename T>
class FloatRow {
 public:
  FloatRow(float* entries, const T* src, int32_t srcStep, int32_t srcColumns,
           int64_t srcRows, Layout layout)
      : e_(entries), src_(src), srcStep_(srcStep), srcColumns_(srcColumns),
        srcRows_(srcRows), layout_(layout) {}

  // Every averaged sample of source row `row` added whole.
  void AddWhole(int64_t row) {
    if (row < 0 || row >= srcRows_) return;
    const T* s = RowAt(src_, srcStep_, row);
    ForEachEntry([&](int64_t i) { e_[i] = Arith::WholeAdd(e_[i], s[i]); });
  }
  // Rows [first, first + count), whole.
  void AddWholeRows(int64_t first, int64_t count) {
    const Span rows = Clip(first, first + count, srcRows_);
    for (int64_t r = rows.begin; r < rows.end; ++r) AddWhole(r);
  }
  // Every averaged sample of source row `row` added with weight w.
  void AddWeighted(int64_t row, double w) {
    if (row < 0 || row >= srcRows_) return;
    const T* s = RowAt(src_, srcStep_, row);
    ForEachEntry([&](int64_t i) { e_[i] = Arith::WeightedAdd(e_[i], w, s[i]); });
  }

  // The run of whole slots [first, first + count) of sample c added to start, clipped to
  // the slots read, in the class's order for `kind`.
  typename Arith::Sum AddRun(typename Arith::Sum start, int64_t first, int64_t count, int32_t c,
                             RunKind kind) const {
    const Span slots = Clip(first, first + count, srcColumns_);
    const int64_t n = slots.end - slots.begin;
    // An empty run may start past the row: point it at the row's start instead.
    const float* run = n > 0 ? e_ + slots.begin * layout_.stride + c : e_;
    return Arith::Run(start, run, n, layout_.stride, kind);
  }
  // Whether slot p lies among the slots read, and its entry of sample c.
  bool Has(int64_t p) const { return p >= 0 && p < srcColumns_; }
  float Entry(int64_t p, int32_t c) const { return e_[p * layout_.stride + c]; }

 private:
  template <typename F>
  void ForEachEntry(F f) {
    const int64_t entries = static_cast<int64_t>(srcColumns_) * layout_.stride;
    if (layout_.summed == layout_.stride) {
      for (int64_t i = 0; i < entries; ++i) f(i);
    } else {
      for (int64_t i = 0; i < entries; i += layout_.stride) {
        for (int32_t c = 0; c < layout_.summed; ++c) f(i + c);
      }
    }
  }

  float* e_;
  const T* src_;
  int32_t srcStep_;
  int32_t srcColumns_;
  int64_t srcRows_;
  Layout layout_;
};

// Everything a kernel call needs besides its accumulator.
template <typename T>
struct Job {
  const T* src;
  T* dst;
  int32_t srcStep;
  int32_t dstStep;
  int32_t srcColumns;
  int32_t dstWidth;
  int32_t dstHeight;
  double xScale;
  double yScale;
  double area;
  int64_t srcRows;
  Layout layout;
  int64_t rowsPer;
  int64_t colsPer;

  T* DstRow(int32_t y) const {
    return reinterpret_cast<T*>(reinterpret_cast<char*>(dst) +
                                static_cast<ptrdiff_t>(y) * dstStep);
  }
  int64_t Entries() const { return static_cast<int64_t>(srcColumns) * layout.stride; }
};

// Horizontal pass and output of one destination row from a float accumulator row. Each
// output's sum is rounded to float where the row would store it, then scaled.
template <typename Arith, typename T>
void EmitFloatRow(const Job<T>& job, const FloatRow<Arith, T>& row, T* out, RunKind kind) {
  using Sum = typename Arith::Sum;
  const int32_t S = job.layout.stride;
  const int32_t K = job.layout.summed;
  if (kind != RunKind::Fractional) {
    for (int32_t k = 0; k < job.dstWidth; ++k) {
      for (int32_t c = 0; c < K; ++c) {
        const float v = Arith::Finish(row.AddRun(Sum{0}, k * job.colsPer, job.colsPer, c, kind));
        out[static_cast<int64_t>(k) * S + c] = ScaledSample<T>(v, job.area);
      }
    }
    return;
  }
  // Fractional columns: i is the slot that two neighbouring outputs share, f the
  // trailing fraction of the previous output.
  const double remainder = job.xScale - static_cast<double>(job.colsPer);
  int64_t i = job.colsPer;
  double f = remainder;
  for (int32_t k = 0; k < job.dstWidth; ++k) {
    double lead = 0.0;
    int64_t whole = job.colsPer;
    int64_t firstWhole = 0;
    if (k > 0) {
      lead = 1.0 - f;
      const double t = job.xScale - lead;
      whole = WholeCount(Arith::Floor(t + kNegligible));
      f = t - static_cast<double>(whole);
      firstWhole = i + 1;
    }
    const int64_t trailing = firstWhole + whole;
    for (int32_t c = 0; c < K; ++c) {
      Sum sum{0};
      if (k > 0 && lead > kNegligible && row.Has(i)) sum = Arith::Term(row.Entry(i, c), lead);
      sum = row.AddRun(sum, firstWhole, whole, c, RunKind::Fractional);
      // Output 0 always adds its trailing column (the remainder is never 0 here).
      const bool addTrailing = k == 0 ? true : f > kNegligible;
      if (addTrailing && row.Has(trailing)) {
        sum = sum + Arith::Term(row.Entry(trailing, c), k == 0 ? remainder : f);
      }
      out[static_cast<int64_t>(k) * S + c] = ScaledSample<T>(Arith::Finish(sum), job.area);
    }
    if (k > 0) i = trailing;
  }
}

// Vertical walk of the fractional-row modes: the row at the cursor when a destination
// row ends is shared with the next one.
struct RowWalk {
  int64_t cursor = 0;
  double o = 0.0;
};

template <typename Arith, typename T>
void AccumulateFractionalRows(const Job<T>& job, FloatRow<Arith, T>& row, RowWalk& walk,
                              int32_t y) {
  if (y == 0) {
    walk.o = job.yScale - static_cast<double>(job.rowsPer);
    row.AddWholeRows(walk.cursor, job.rowsPer);
    walk.cursor += job.rowsPer;
    if (walk.o != 0.0) row.AddWeighted(walk.cursor, walk.o);
    return;
  }
  const double lead = 1.0 - walk.o;
  const double t = job.yScale - lead;
  const int64_t whole = WholeCount(Arith::Floor(t + kNegligible));
  walk.o = t - static_cast<double>(whole);
  if (lead > kNegligible) row.AddWeighted(walk.cursor, lead);
  walk.cursor += 1;
  if (whole > 0) {
    row.AddWholeRows(walk.cursor, whole);
    walk.cursor += whole;
  }
  if (walk.o > kNegligible) row.AddWeighted(walk.cursor, walk.o);
}

// Modes 1 to 3, and mode 0 of float samples: a float accumulator row.
template <typename Arith, typename T, typename AddRows>
ResampleStatus RunFloatModes(const Job<T>& job, int32_t ratioMode, AddRows addRows,
                             ZeroFillFn zeroFill) {
  const int64_t entries = job.Entries();
  const int64_t bytes = entries * 4;
  if (entries < 1 || bytes > std::numeric_limits<int32_t>::max() - 64) {
    return ResampleStatus::NoMemory;
  }
  float* acc = static_cast<float*>(ratioMode == 0
                                       ? AlignedAlloc8(static_cast<int32_t>(bytes))
                                       : AlignedAlloc32(static_cast<int32_t>(entries)));
  if (acc == nullptr) return ResampleStatus::NoMemory;

  FloatRow<Arith, T> row(acc, job.src, job.srcStep, job.srcColumns, job.srcRows, job.layout);
  RowWalk walk;
  const RunKind kind = ratioMode == 0   ? RunKind::WholeBothGroup
                       : ratioMode == 1 ? RunKind::Group
                                        : RunKind::Fractional;
  for (int32_t y = 0; y < job.dstHeight; ++y) {
    zeroFill(acc, static_cast<int32_t>(bytes));
    if (ratioMode == 0) {
      // Only float samples get here: the helper adds whole rows in row order.
      if constexpr (std::is_same_v<T, float>) {
        const Span rows = Clip(walk.cursor, walk.cursor + job.rowsPer, job.srcRows);
        if (rows.end > rows.begin) {
          addRows(RowAt(job.src, job.srcStep, rows.begin),
                  static_cast<int32_t>(rows.end - rows.begin), acc);
        }
      }
      walk.cursor += job.rowsPer;
    } else if (ratioMode == 2) {
      row.AddWholeRows(walk.cursor, job.rowsPer);
      walk.cursor += job.rowsPer;
    } else {
      AccumulateFractionalRows(job, row, walk, y);
    }
    if (job.dstWidth > 0) EmitFloatRow(job, row, job.DstRow(y), kind);
  }
  AlignedFree(acc);
  return ResampleStatus::Ok;
}

// Mode 0 of integer samples: exact integer column sums, 64-bit group sums (integer
// sums are exact in any order, so all samples of a pixel are summed in one sweep, and
// every class gets the same sums whatever lanes it would split them over).
// S and K are the layout's stride and averaged samples, C the group width when it is
// a small constant (0: colsPer at run time).
template <int S, int K, int C, typename T, typename E>
void EmitWholeBlocksOf(const Job<T>& job, const E* acc, T* out) {
  const int64_t cols = C > 0 ? C : job.colsPer;
  // Groups wholly inside the slots read come first; the rest are clipped.
  const int64_t whole = std::min<int64_t>(job.dstWidth, job.srcColumns / cols);
  for (int64_t k = 0; k < whole; ++k) {
    const E* entry = acc + k * cols * S;
    int64_t sum[K] = {};
    for (int64_t p = 0; p < cols; ++p) {
      for (int c = 0; c < K; ++c) sum[c] += entry[p * S + c];
    }
    for (int c = 0; c < K; ++c) {
      out[k * S + c] = ScaledSample<T>(static_cast<double>(sum[c]), job.area);
    }
  }
  for (int64_t k = whole; k < job.dstWidth; ++k) {
    const Span slots = Clip(k * cols, (k + 1) * cols, job.srcColumns);
    int64_t sum[K] = {};
    for (int64_t p = slots.begin; p < slots.end; ++p) {
      for (int c = 0; c < K; ++c) sum[c] += acc[p * S + c];
    }
    for (int c = 0; c < K; ++c) {
      out[k * S + c] = ScaledSample<T>(static_cast<double>(sum[c]), job.area);
    }
  }
}

template <int S, int K, typename T, typename E>
void EmitWholeBlocksOfLayout(const Job<T>& job, const E* acc, T* out) {
  switch (job.colsPer) {
    case 2: return EmitWholeBlocksOf<S, K, 2>(job, acc, out);
    case 3: return EmitWholeBlocksOf<S, K, 3>(job, acc, out);
    case 4: return EmitWholeBlocksOf<S, K, 4>(job, acc, out);
    default: return EmitWholeBlocksOf<S, K, 0>(job, acc, out);
  }
}

template <typename T, typename E>
void EmitWholeBlocks(const Job<T>& job, const E* acc, int32_t y) {
  if (job.colsPer < 1) return;  // nothing the driver sends; no group to sum
  T* out = job.DstRow(y);
  switch (job.layout.stride * 8 + job.layout.summed) {
    case 1 * 8 + 1: return EmitWholeBlocksOfLayout<1, 1>(job, acc, out);
    case 4 * 8 + 4: return EmitWholeBlocksOfLayout<4, 4>(job, acc, out);
    case 3 * 8 + 3: return EmitWholeBlocksOfLayout<3, 3>(job, acc, out);
    case 4 * 8 + 3: return EmitWholeBlocksOfLayout<4, 3>(job, acc, out);
    default: break;  // the kernel refused every other layout
  }
}

// Rows per band below which 32-bit column sums of this sample type cannot wrap.
template <typename T>
inline constexpr int64_t kExactBandRows = sizeof(T) == 1 ? 16843009 : 65537;

template <typename T, typename AddRows>
ResampleStatus RunWholeBlocks(const Job<T>& job, AddRows addRows, ZeroFillFn zeroFill) {
  const int64_t entries = job.Entries();
  const bool wide = job.rowsPer > kExactBandRows<T>;
  const int64_t bytes = entries * (wide ? 8 : 4);
  if (entries < 1 || bytes > std::numeric_limits<int32_t>::max() - 64) {
    return ResampleStatus::NoMemory;
  }
  void* acc = AlignedAlloc8(static_cast<int32_t>(bytes));
  if (acc == nullptr) return ResampleStatus::NoMemory;

  int64_t cursor = 0;
  for (int32_t y = 0; y < job.dstHeight; ++y) {
    zeroFill(acc, static_cast<int32_t>(bytes));
    const Span rows = Clip(cursor, cursor + job.rowsPer, job.srcRows);
    const bool any = rows.end > rows.begin;
    const T* band = any ? RowAt(job.src, job.srcStep, rows.begin) : job.src;
    if (wide) {
      auto* entries64 = static_cast<uint64_t*>(acc);
      if (any) {
        AddBand(band, job.srcStep, job.srcColumns, rows.end - rows.begin, entries64,
                job.layout.stride, job.layout.summed);
      }
      if (job.dstWidth > 0) EmitWholeBlocks(job, entries64, y);
    } else {
      auto* entries32 = static_cast<uint32_t*>(acc);
      if (any) {
        addRows(band, static_cast<int32_t>(rows.end - rows.begin), entries32);
      }
      if (job.dstWidth > 0) EmitWholeBlocks(job, entries32, y);
    }
    cursor += job.rowsPer;
  }
  AlignedFree(acc);
  return ResampleStatus::Ok;
}

template <typename Arith, typename T, typename AddRows>
ResampleStatus SuperSampleKernel(const T* src, T* dst, int32_t srcStep, int32_t dstStep,
                                 int32_t srcColumns, int32_t dstWidth, int32_t dstHeight,
                                 double xScale, double yScale, double area,
                                 int32_t stride, int32_t summed, int32_t ratioMode,
                                 int32_t srcRows, AddRows addRows, ZeroFillFn zeroFill) {
  // The whole counts come first, as every class computes them before it looks at the mode.
  const int64_t rowsPer = WholeCount(Arith::Floor(yScale));
  const int64_t colsPer = WholeCount(Arith::Floor(xScale));
  if (ratioMode < 0 || ratioMode > 3) return ResampleStatus::Ok;
  // A pixel stride shorter than the samples averaged would run past every row; the
  // driver never sends one, and nothing is touched for it.
  if (stride < summed || stride > 4) return ResampleStatus::BadSize;
  Job<T> job{src,      dst,       srcStep, dstStep, srcColumns,
             dstWidth, dstHeight, xScale,  yScale,  area,
             srcRows,  {stride, summed},   rowsPer, colsPer};
  // A scale below 1 (or NaN) would make the walks step backwards; nothing the driver
  // sends, but such a call reads nothing rather than wandering.
  if (job.rowsPer < 1 || job.colsPer < 1) job.srcRows = 0;
  if constexpr (std::is_same_v<T, float>) {
    return RunFloatModes<Arith>(job, ratioMode, addRows, zeroFill);
  } else {
    if (ratioMode == 0) return RunWholeBlocks(job, addRows, zeroFill);
    return RunFloatModes<Arith>(job, ratioMode, addRows, zeroFill);
  }
}

}  // namespace tomelet::supersample

// The nine kernels of one class: SuperSampleKernel<Arith> bound to the class's column-sum
// helpers (SuperSampleAddRows_*<sfx>) and its zero-fill.
#define TOMELET_SUPERSAMPLE_ADD(helper, T, E)                                            \
  [srcStep, srcColumns](const T* band, int32_t rows, E* acc) {                           \
    helper(band, srcStep, srcColumns, rows, acc);                                        \
  }
#define TOMELET_SUPERSAMPLE_ADD_C3(helper, T, E)                                         \
  [srcStep, srcColumns, channels](const T* band, int32_t rows, E* acc) {                 \
    helper(band, srcStep, srcColumns, rows, acc, channels);                              \
  }
#define TOMELET_SUPERSAMPLE_ROWS(Arith, name, T, E, stride, helper, zeroFill)                \
  ResampleStatus name(const T* src, T* dst, int32_t srcStep, int32_t dstStep,                \
                      int32_t srcColumns, int32_t dstWidth, int32_t dstHeight,               \
                      double xScale, double yScale, double area, int32_t ratioMode,          \
                      int32_t srcRows) {                                                     \
    return supersample::SuperSampleKernel<Arith>(                                            \
        src, dst, srcStep, dstStep, srcColumns, dstWidth, dstHeight, xScale, yScale, area,   \
        stride, stride, ratioMode, srcRows, TOMELET_SUPERSAMPLE_ADD(helper, T, E), zeroFill); \
  }
#define TOMELET_SUPERSAMPLE_ROWS_C3(Arith, name, T, E, helper, zeroFill)                     \
  ResampleStatus name(const T* src, T* dst, int32_t srcStep, int32_t dstStep,                \
                      int32_t srcColumns, int32_t dstWidth, int32_t dstHeight,               \
                      double xScale, double yScale, double area, int32_t channels,           \
                      int32_t ratioMode, int32_t srcRows) {                                  \
    return supersample::SuperSampleKernel<Arith>(                                            \
        src, dst, srcStep, dstStep, srcColumns, dstWidth, dstHeight, xScale, yScale, area,   \
        channels, 3, ratioMode, srcRows, TOMELET_SUPERSAMPLE_ADD_C3(helper, T, E),           \
        zeroFill);                                                                           \
  }
#define TOMELET_SUPERSAMPLE_CLASS_KERNELS(Arith, sfx, zeroFill)                                 \
  TOMELET_SUPERSAMPLE_ROWS(Arith, SuperSampleRows_8u_C1##sfx, uint8_t, uint32_t, 1,             \
                           SuperSampleAddRows_8u_C1##sfx, zeroFill)                             \
  TOMELET_SUPERSAMPLE_ROWS(Arith, SuperSampleRows_8u_C4##sfx, uint8_t, uint32_t, 4,             \
                           SuperSampleAddRows_8u_C4##sfx, zeroFill)                             \
  TOMELET_SUPERSAMPLE_ROWS_C3(Arith, SuperSampleRows_8u_C3##sfx, uint8_t, uint32_t,             \
                              SuperSampleAddRows_8u_C3##sfx, zeroFill)                          \
  TOMELET_SUPERSAMPLE_ROWS(Arith, SuperSampleRows_16u_C1##sfx, uint16_t, uint32_t, 1,           \
                           SuperSampleAddRows_16u_C1##sfx, zeroFill)                            \
  TOMELET_SUPERSAMPLE_ROWS(Arith, SuperSampleRows_16u_C4##sfx, uint16_t, uint32_t, 4,           \
                           SuperSampleAddRows_16u_C4##sfx, zeroFill)                            \
  TOMELET_SUPERSAMPLE_ROWS_C3(Arith, SuperSampleRows_16u_C3##sfx, uint16_t, uint32_t,           \
                              SuperSampleAddRows_16u_C3##sfx, zeroFill)                         \
  TOMELET_SUPERSAMPLE_ROWS(Arith, SuperSampleRows_32f_C1##sfx, float, float, 1,                 \
                           SuperSampleAddRows_32f_C1##sfx, zeroFill)                            \
  TOMELET_SUPERSAMPLE_ROWS(Arith, SuperSampleRows_32f_C4##sfx, float, float, 4,                 \
                           SuperSampleAddRows_32f_C4##sfx, zeroFill)                            \
  TOMELET_SUPERSAMPLE_ROWS_C3(Arith, SuperSampleRows_32f_C3##sfx, float, float,                 \
                              SuperSampleAddRows_32f_C3##sfx, zeroFill)
