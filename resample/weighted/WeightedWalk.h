#pragma once
// The walk down the destination rows that every weighted-tap row manager shares: a
// window of Taps filtered source rows (rows y - Taps/2 + 1 .. y + Taps/2) slides with
// the destination row's source row y, each source row it meets is filtered once, rows
// it jumps over are never read, and the ring turns by exchanging buffer pointers.

#include <cstdint>

#include "resample/weighted/WeightedRows.h"

namespace tomelet::weighted {

// filterRow(offset, ring): filter the source row `offset` samples from the origin into
// ring. combineRow(i, window): write destination row i from the window, top row first.
// rowOffsets are y_i x srcStep; they move in srcStep's direction by whole steps.
// Offsets are formed in 64 bits, so no sum of offsets and steps can wrap.
template <int Taps, typename FilterRow, typename CombineRow>
void WalkRows(int32_t srcStep, int32_t dstHeight, const int32_t* rowOffsets,
              float* const (&rings)[Taps], FilterRow&& filterRow, CombineRow&& combineRow) {
  constexpr int kBefore = Taps / 2 - 1;  // window rows above y
  const int64_t step = srcStep;
  const bool forward = step > 0;

  // Prefill positions 1 .. Taps-1 with the rows of the first window but its last; the
  // window stands as if one row earlier, so the first destination row is an ordinary
  // advance by one row that fills position 0's buffer with the last row.
  const int64_t first = rowOffsets[0];
  float* window[Taps];
  for (int m = 0; m < Taps; ++m) window[m] = rings[m];
  for (int m = 1; m < Taps; ++m) filterRow(first + (m - 1 - kBefore) * step, window[m]);
  int64_t prev = forward ? first - 1 : first + 1;

  for (int32_t i = 0; i < dstHeight; ++i) {
    const int64_t r = rowOffsets[i];
    const bool advances = forward ? r > prev : r < prev;
    if (advances) {
      // An advance by at least k rows brings in row r + (Taps/2 + 1 - k) steps: the
      // newest rows first, each into the buffer of a row that left, until the rows
      // that stay (if any) lead the window.
      for (int k = 1; k <= Taps; ++k) {
        if (k > 1 && !(forward ? r >= prev + k * step : r <= prev + k * step)) break;
        float* left = window[0];
        for (int m = 0; m < Taps - k; ++m) window[m] = window[m + 1];
        window[Taps - k] = left;
        filterRow(r + (Taps / 2 + 1 - k) * step, window[Taps - k]);
      }
      prev = r;
    }
    combineRow(i, static_cast<float* const*>(window));
  }
}

// One manager call of either filter. Passes adapts the class's passes to uniform calls:
//   RowC4(row, dstWidth, colOffsets, colWeights, ring), RowC3(row, dstWidth, channels, ...),
//   RowC1(row, dstWidth, ...), Column(dstRow, length, weights, window),
//   ColumnC3in4(dstRow, dstWidth, weights, window).
// Nothing is read for a width or height below 1, nor for a pixel form a Cn manager does
// not serve.
template <int Taps, typename T, typename Passes>
void RunManager(const Passes& passes, bool oneChannel, const T* src, T* dst, int32_t srcStep,
                int32_t dstStep, int32_t dstWidth, int32_t dstHeight, const int32_t* rowOffsets,
                const int32_t* colOffsets, const float* rowWeights, const float* colWeights,
                float* const (&rings)[Taps], int32_t channels, int32_t layout) {
  if (dstWidth <= 0 || dstHeight <= 0) return;
  if (!oneChannel && !WeightedPixelFormServed(channels, layout, dstWidth)) return;
  auto filter = [&](int64_t offset, float* ring) {
    const T* row = src + offset;
    if (oneChannel) {
      passes.RowC1(row, dstWidth, colOffsets, colWeights, ring);
    } else if (layout == 3) {
      passes.RowC3(row, dstWidth, channels, colOffsets, colWeights, ring);
    } else {
      passes.RowC4(row, dstWidth, colOffsets, colWeights, ring);
    }
  };
  auto combine = [&](int32_t i, float* const* window) {
    T* dstRow = dst + static_cast<int64_t>(i) * dstStep;
    const float* w = rowWeights + Taps * static_cast<int64_t>(i);
    if (oneChannel) {
      passes.Column(dstRow, dstWidth, w, window);
    } else if (channels == layout) {
      passes.Column(dstRow, dstWidth * layout, w, window);
    } else {
      passes.ColumnC3in4(dstRow, dstWidth, w, window);
    }
  };
  WalkRows<Taps>(srcStep, dstHeight, rowOffsets, rings, filter, combine);
}

}  // namespace tomelet::weighted
