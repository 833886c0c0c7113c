#pragma once
// Column sums of a band of whole source rows: the vertical pass of super-sampling
// when both scales are whole numbers. On return entry e of the accumulator holds the
// sum of the sample with index e over the band's `rows` rows: unsigned 32-bit
// (wrapping) for 8u and 16u, one single-precision addition per row, in row order, for
// 32f. Only the first `srcColumns` pixels of a row are read; the C3 members sum
// samples 0 to 2 of pixels `channels` samples apart and leave every fourth entry alone
// when `channels` is 4. Entries not covered keep their values.
//
// Every class computes the same sums, but for one member: the 32f C1 helpers of classes 2
// to 5 sum the last srcColumns mod 16 columns in double precision and round each total
// once, so with three or more rows such a column can differ in its last place.

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace tomelet {

#define TOMELET_SUPERSAMPLE_ADD_ROWS(T, E, name)                                          \
  void name(const T* srcRow, int32_t srcStep, int32_t srcColumns, int32_t rows, E* accumulator)
#define TOMELET_SUPERSAMPLE_ADD_ROWS_C3(T, E, name)                                       \
  void name(const T* srcRow, int32_t srcStep, int32_t srcColumns, int32_t rows,           \
            E* accumulator, int32_t channels)
#define TOMELET_SUPERSAMPLE_ADD_ROWS_CLASS(sfx)                                          \
  TOMELET_SUPERSAMPLE_ADD_ROWS(uint8_t, uint32_t, SuperSampleAddRows_8u_C1##sfx);         \
  TOMELET_SUPERSAMPLE_ADD_ROWS(uint8_t, uint32_t, SuperSampleAddRows_8u_C4##sfx);         \
  TOMELET_SUPERSAMPLE_ADD_ROWS_C3(uint8_t, uint32_t, SuperSampleAddRows_8u_C3##sfx);      \
  TOMELET_SUPERSAMPLE_ADD_ROWS(uint16_t, uint32_t, SuperSampleAddRows_16u_C1##sfx);       \
  TOMELET_SUPERSAMPLE_ADD_ROWS(uint16_t, uint32_t, SuperSampleAddRows_16u_C4##sfx);       \
  TOMELET_SUPERSAMPLE_ADD_ROWS_C3(uint16_t, uint32_t, SuperSampleAddRows_16u_C3##sfx);    \
  TOMELET_SUPERSAMPLE_ADD_ROWS(float, float, SuperSampleAddRows_32f_C1##sfx);             \
  TOMELET_SUPERSAMPLE_ADD_ROWS(float, float, SuperSampleAddRows_32f_C4##sfx);             \
  TOMELET_SUPERSAMPLE_ADD_ROWS_C3(float, float, SuperSampleAddRows_32f_C3##sfx)
TOMELET_SUPERSAMPLE_ADD_ROWS_CLASS();
TOMELET_SUPERSAMPLE_ADD_ROWS_CLASS(_Sse);
TOMELET_SUPERSAMPLE_ADD_ROWS_CLASS(_Sse2);
TOMELET_SUPERSAMPLE_ADD_ROWS_CLASS(_Sse3);
TOMELET_SUPERSAMPLE_ADD_ROWS_CLASS(_Ssse3);
TOMELET_SUPERSAMPLE_ADD_ROWS_CLASS(_Sse41);
#undef TOMELET_SUPERSAMPLE_ADD_ROWS_CLASS

namespace supersample {

template <typename T>
const T* RowAt(const T* first, int32_t srcStep, int64_t row) {
  return reinterpret_cast<const T*>(reinterpret_cast<const char*>(first) +
                                    static_cast<ptrdiff_t>(row) * srcStep);
}

// Adds rows[0..Count) to the entries [0, n) of acc, in row order for every entry:
// ((e + s0) + s1) + ..., each addition in the entry's type (so float entries round after
// every row, exactly as one row at a time would).
template <int Count, typename T, typename E>
inline void AddRowGroup(E* acc, const T* const* rows, int64_t n, int64_t stride,
                        int32_t summed) {
  if (summed == stride) {
    // Every entry is summed: one flat run (C1, C4, and C3 at a stride of 3).
    if constexpr (sizeof(T) == 1 && std::is_integral_v<E>) {
      // Up to four bytes sum to at most 1020: exact in 16 bits, twice the lanes.
      for (int64_t e = 0; e < n; ++e) {
        uint16_t part = 0;
        for (int r = 0; r < Count; ++r) part = static_cast<uint16_t>(part + rows[r][e]);
        acc[e] = static_cast<E>(acc[e] + part);
      }
      return;
    }
    for (int64_t e = 0; e < n; ++e) {
      E a = acc[e];
      for (int r = 0; r < Count; ++r) a = static_cast<E>(a + rows[r][e]);
      acc[e] = a;
    }
    return;
  }
  for (int64_t e = 0; e < n; e += stride) {
    for (int32_t c = 0; c < summed; ++c) {
      E a = acc[e + c];
      for (int r = 0; r < Count; ++r) a = static_cast<E>(a + rows[r][e + c]);
      acc[e + c] = a;
    }
  }
}

// stride: samples per pixel in source and accumulator; summed: the leading samples of
// each pixel that are added. Entries are independent, so the row is walked in chunks
// that stay in the first-level cache, and up to four rows are added per visit of an
// entry; each entry still takes its rows top to bottom.
template <typename T, typename E>
void AddBand(const T* srcRow, int32_t srcStep, int32_t srcColumns, int64_t rows,
             E* accumulator, int32_t stride, int32_t summed) {
  if (srcColumns <= 0) return;
  const int64_t entries = static_cast<int64_t>(srcColumns) * stride;
  constexpr int64_t kChunk = 3 * 1024;  // a multiple of 3 and 4: whole pixels
  for (int64_t begin = 0; begin < entries; begin += kChunk) {
    const int64_t n = begin + kChunk < entries ? kChunk : entries - begin;
    for (int64_t r = 0; r < rows; r += 4) {
      const int count = rows - r < 4 ? static_cast<int>(rows - r) : 4;
      const T* group[4];
      for (int k = 0; k < count; ++k) group[k] = RowAt(srcRow, srcStep, r + k) + begin;
      switch (count) {
        case 4: AddRowGroup<4>(accumulator + begin, group, n, stride, summed); break;
        case 3: AddRowGroup<3>(accumulator + begin, group, n, stride, summed); break;
        case 2: AddRowGroup<2>(accumulator + begin, group, n, stride, summed); break;
        default: AddRowGroup<1>(accumulator + begin, group, n, stride, summed); break;
      }
    }
  }
}

// The helpers of classes 2 to 5: column blocks outside, rows inside. The band is cut into
// blocks of blockPixels pixels from the row's start and a tail of single pixels; each
// block's sums start at zero, take the rows in order and then replace the block's entries
// (which the kernel cleared). With doubleTail the tail pixels are summed in double and
// rounded once. At least one row is required; a call with none changes nothing.
template <typename T, typename E>
void AddBandByBlocks(const T* srcRow, int32_t srcStep, int32_t srcColumns, int32_t rows,
                     E* accumulator, int32_t stride, int32_t summed, int32_t blockPixels,
                     bool doubleTail) {
  if (srcColumns <= 0 || rows < 1) return;
  constexpr int32_t kMaxBlock = 16;  // samples: four 4-lane vectors
  const int64_t blockSamples = int64_t{blockPixels} * stride;
  // A stride the kernels never pass (wider than a block's vectors) is summed as tail.
  const int64_t tailStart =
      blockSamples > kMaxBlock ? 0 : int64_t{srcColumns} / blockPixels * blockPixels;
  for (int64_t first = 0; first < tailStart * stride; first += blockSamples) {
    E sums[kMaxBlock] = {};
    for (int32_t r = 0; r < rows; ++r) {
      const T* s = RowAt(srcRow, srcStep, r) + first;
      for (int64_t i = 0; i < blockSamples; ++i) {
        if (i % stride < summed) sums[i] = static_cast<E>(sums[i] + s[i]);
      }
    }
    for (int64_t i = 0; i < blockSamples; ++i) {
      if (i % stride < summed) accumulator[first + i] = sums[i];
    }
  }
  for (int64_t x = tailStart; x < srcColumns; ++x) {
    for (int32_t c = 0; c < summed; ++c) {
      const int64_t i = x * stride + c;
      if (doubleTail) {
        double sum = 0.0;
        for (int32_t r = 0; r < rows; ++r) sum = sum + static_cast<double>(RowAt(srcRow, srcStep, r)[i]);
        accumulator[i] = static_cast<E>(sum);
      } else {
        E sum = 0;
        for (int32_t r = 0; r < rows; ++r) sum = static_cast<E>(sum + RowAt(srcRow, srcStep, r)[i]);
        accumulator[i] = sum;
      }
    }
  }
}

}  // namespace supersample
}  // namespace tomelet
