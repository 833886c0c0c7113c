#pragma once
// Building blocks of the sharpen kernels of classes 1 to 5. Integer results are exact
// and the same in every class; the float kernels differ only in how each class groups its
// single-precision additions and subtractions, which the class files choose per sample.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "resample/ops/Sharpen.h"

namespace tomelet::sharpen {

// Rows and centre rows may lie at any byte address: samples move through memcpy.
template <class T>
inline T LoadAt(const void* base, ptrdiff_t index) {
  T value;
  std::memcpy(&value, static_cast<const unsigned char*>(base) + index * static_cast<ptrdiff_t>(sizeof(T)),
              sizeof(T));
  return value;
}
template <class T>
inline void StoreAt(void* base, ptrdiff_t index, T value) {
  std::memcpy(static_cast<unsigned char*>(base) + index * static_cast<ptrdiff_t>(sizeof(T)), &value,
              sizeof(T));
}

// The three rows of a column sum, step bytes apart.
struct Rows {
  const unsigned char* top;
  const unsigned char* middle;
  const unsigned char* bottom;
  Rows(const void* first, int32_t step)
      : top(static_cast<const unsigned char*>(first)), middle(top + step), bottom(top + 2 * static_cast<ptrdiff_t>(step)) {}
};

// How an integer sample enters a column sum, and the sum's element type.
struct Unsigned8 {
  using Sample = uint8_t;
  using Sum = uint16_t;
  static int32_t Widen(Sample s) { return s; }
};
struct Signed8 {
  using Sample = int8_t;
  using Sum = int16_t;
  static int32_t Widen(Sample s) { return s; }
};
// The sample's top bit inverted, read unsigned: sample + 32768.
struct Offset16 {
  using Sample = int16_t;
  using Sum = int32_t;
  static int32_t Widen(Sample s) { return s + 32768; }
};

// MiddleWeight 1: box sum; 2: the 1-2-1 sum.
template <class Format, int MiddleWeight>
void IntegerColumnSum(const void* top, void* sums, int32_t count, int32_t step) {
  using Sample = typename Format::Sample;
  using Sum = typename Format::Sum;
  const Rows rows(top, step);
  auto* out = static_cast<Sum*>(sums);
  for (int32_t i = 0; i < count; ++i) {
    const int32_t sum = Format::Widen(LoadAt<Sample>(rows.top, i)) +
                        MiddleWeight * Format::Widen(LoadAt<Sample>(rows.middle, i)) +
                        Format::Widen(LoadAt<Sample>(rows.bottom, i));
    out[i] = static_cast<Sum>(sum);
  }
}

// Samples per pixel of a layout, and whether its sample 3 is left alone.
template <SharpenLayout Layout>
inline constexpr int32_t kStride = Layout == SharpenLayout::C1 ? 1 : Layout == SharpenLayout::C3 ? 3 : 4;
template <SharpenLayout Layout>
inline constexpr bool kKeepsFourth = Layout == SharpenLayout::C3in4;

template <SharpenLayout Layout>
void Output8u(const void* centre, const void* sums, void* dst, int32_t count) {
  constexpr int32_t ch = kStride<Layout>;
  const auto* c = static_cast<const uint8_t*>(centre);
  const auto* s = static_cast<const uint16_t*>(sums);
  auto* d = static_cast<uint8_t*>(dst);
  for (int32_t k = 0; k < count; ++k) {
    if (kKeepsFourth<Layout> && (k & 3) == 3) continue;
    d[k] = SharpenRound8u(17 * c[k] - (s[k] + s[k + ch] + s[k + 2 * ch]));
  }
}

// The sums carry 9 x 32768 and the centre 32768: 17 (c + 32768) - sums - 8 x 32768 is
// 17c - S9 exactly; rounded half to even and saturated to int16.
template <SharpenLayout Layout>
void Output16s(const void* centre, const void* sums, void* dst, int32_t count) {
  constexpr int32_t ch = kStride<Layout>;
  const auto* s = static_cast<const int32_t*>(sums);
  for (int32_t k = 0; k < count; ++k) {
    if (kKeepsFourth<Layout> && (k & 3) == 3) continue;
    const int64_t c = LoadAt<int16_t>(centre, k) + 32768;
    const int64_t a = 17 * c - (static_cast<int64_t>(s[k]) + s[k + ch] + s[k + 2 * ch]) - 8 * 32768;
    int64_t q = (a + 3 + ((a >> 3) & 1)) >> 3;
    q = q < -32768 ? -32768 : q > 32767 ? 32767 : q;
    StoreAt<int16_t>(dst, k, static_cast<int16_t>(q));
  }
}

// The orders in which the float kernels take 17c - (left + middle + right), c17 = 17c
// rounded to float first.
enum class Grouping {
  Sequential,       // ((c17 - left) - middle) - right
  RightFirst,       // ((c17 - left) - right) - middle
  SumLeftFirst,     // c17 - ((left + middle) + right)
  SumRightFirst,    // c17 - (left + (middle + right))
  PairThenRight,    // (c17 - (left + middle)) - right
  LeftThenPair,     // (c17 - left) - (middle + right)
};

inline float Subtract(Grouping g, float c17, float l, float m, float r) {
  switch (g) {
    case Grouping::Sequential: return ((c17 - l) - m) - r;
    case Grouping::RightFirst: return ((c17 - l) - r) - m;
    case Grouping::SumLeftFirst: return c17 - ((l + m) + r);
    case Grouping::SumRightFirst: return c17 - (l + (m + r));
    case Grouping::PairThenRight: return (c17 - (l + m)) - r;
    case Grouping::LeftThenPair: return (c17 - l) - (m + r);
  }
  return 0.0f;
}

// groupingOf(k) gives sample k's order; NaN and infinities pass through, nothing clamps.
template <SharpenLayout Layout, class GroupingOf>
void Output32f(const void* centre, const void* sums, void* dst, int32_t count, GroupingOf groupingOf) {
  constexpr int32_t ch = kStride<Layout>;
  const auto* s = static_cast<const float*>(sums);
  for (int32_t k = 0; k < count; ++k) {
    if (kKeepsFourth<Layout> && (k & 3) == 3) continue;
    const float c17 = 17.0f * LoadAt<float>(centre, k);
    const float a = Subtract(groupingOf(k), c17, s[k], s[k + ch], s[k + 2 * ch]);
    StoreAt<float>(dst, k, a * 0.125f);
  }
}

}  // namespace tomelet::sharpen
