// Sharpen kernels of classes 2 to 5. The four classes share one set (their results are
// identical); each class keeps its own tables.

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "resample/ops/SharpenKernels.h"

namespace tomelet {
namespace {

using sharpen::Grouping;

#if defined(__SSE2__)

// 16 samples per step: the bytes widened to 16 bits and added (the middle row twice for
// the 1-2-1 sum), stored as two aligned blocks of the sums buffer; the rest one at a time.
template <int MiddleWeight>
void ColumnSum8u(const void* top, void* sums, int32_t count, int32_t step) {
  const sharpen::Rows rows(top, step);
  auto* out = static_cast<uint16_t*>(sums);
  const __m128i zero = _mm_setzero_si128();
  int32_t i = 0;
  for (; i + 16 <= count; i += 16) {
    const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows.top + i));
    const __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows.middle + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows.bottom + i));
    __m128i low = _mm_add_epi16(_mm_unpacklo_epi8(t, zero), _mm_unpacklo_epi8(b, zero));
    __m128i high = _mm_add_epi16(_mm_unpackhi_epi8(t, zero), _mm_unpackhi_epi8(b, zero));
    for (int w = 0; w < MiddleWeight; ++w) {
      low = _mm_add_epi16(low, _mm_unpacklo_epi8(m, zero));
      high = _mm_add_epi16(high, _mm_unpackhi_epi8(m, zero));
    }
    _mm_store_si128(reinterpret_cast<__m128i*>(out + i), low);
    _mm_store_si128(reinterpret_cast<__m128i*>(out + i + 8), high);
  }
  if (i < count)
    sharpen::IntegerColumnSum<sharpen::Unsigned8, MiddleWeight>(rows.top + i, out + i, count - i, step);
}

// max(0, 17c - S9) on eight 16-bit lanes by saturating subtraction (every subtrahend is
// non-negative, so the order does not matter), then divided by 8 to nearest: (v + 4) >> 3,
// less 1 where v & 15 == 4, the ties whose lower quotient is even.
inline __m128i Eighth(__m128i c17, const uint16_t* left, int32_t ch) {
  const auto load = [](const uint16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
  const __m128i v = _mm_subs_epu16(_mm_subs_epu16(_mm_subs_epu16(c17, load(left)), load(left + ch)),
                                   load(left + 2 * ch));
  const __m128i rounded = _mm_srli_epi16(_mm_add_epi16(v, _mm_set1_epi16(4)), 3);
  const __m128i tie = _mm_cmpeq_epi16(_mm_and_si128(v, _mm_set1_epi16(15)), _mm_set1_epi16(4));
  return _mm_add_epi16(rounded, tie);
}

// 16 samples per step, packed to bytes with unsigned saturation (results above 255 give
// 255). C3in4 merges byte 3 of every pixel back from the destination; the other layouts
// stream to a destination that starts on a 16-byte boundary. The last samples one at a
// time, so nothing outside the row and its right neighbour pixel is read.
template <SharpenLayout Layout>
void Output8u(const void* centre, const void* sums, void* dst, int32_t count) {
  constexpr int32_t ch = sharpen::kStride<Layout>;
  const auto* c = static_cast<const uint8_t*>(centre);
  const auto* s = static_cast<const uint16_t*>(sums);
  auto* d = static_cast<uint8_t*>(dst);
  const bool stream = (reinterpret_cast<uintptr_t>(d) & 15) == 0;
  const __m128i zero = _mm_setzero_si128();
  const __m128i seventeen = _mm_set1_epi16(17);
  const __m128i fourthBytes = _mm_set1_epi32(static_cast<int32_t>(0xFF000000u));
  int32_t k = 0;
  for (; k + 16 <= count; k += 16) {
    const __m128i centres = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + k));
    const __m128i low = Eighth(_mm_mullo_epi16(_mm_unpacklo_epi8(centres, zero), seventeen), s + k, ch);
    const __m128i high = Eighth(_mm_mullo_epi16(_mm_unpackhi_epi8(centres, zero), seventeen), s + k + 8, ch);
    __m128i bytes = _mm_packus_epi16(low, high);
    auto* out = reinterpret_cast<__m128i*>(d + k);
    if constexpr (sharpen::kKeepsFourth<Layout>) {
      bytes = _mm_or_si128(_mm_andnot_si128(fourthBytes, bytes), _mm_and_si128(fourthBytes, _mm_loadu_si128(out)));
      _mm_storeu_si128(out, bytes);
    } else if (stream) {
      _mm_stream_si128(out, bytes);
    } else {
      _mm_storeu_si128(out, bytes);
    }
  }
  if (k < count) sharpen::Output8u<Layout>(c + k, s + k, d + k, count - k);
}

#else

template <int MiddleWeight>
void ColumnSum8u(const void* top, void* sums, int32_t count, int32_t step) {
  sharpen::IntegerColumnSum<sharpen::Unsigned8, MiddleWeight>(top, sums, count, step);
}
template <SharpenLayout Layout>
void Output8u(const void* centre, const void* sums, void* dst, int32_t count) {
  sharpen::Output8u<Layout>(centre, sums, dst, count);
}

#endif

// Float column sums: box (top + mid) + bottom; 1-2-1 (top + bottom) + 2 x mid. When the
// count is not a multiple of 4 the elements up to the next multiple of 4 become 0.0: the
// last block of four is cleared before its single floats are summed.
template <bool Weighted>
void FloatColumnSum(const void* top, void* sums, int32_t count, int32_t step) {
  using sharpen::LoadAt;
  const sharpen::Rows rows(top, step);
  auto* out = static_cast<float*>(sums);
  const int32_t whole = count & ~3;
  if (whole != count)
    for (int32_t i = whole; i < whole + 4; ++i) out[i] = 0.0f;
  for (int32_t i = 0; i < count; ++i) {
    const float t = LoadAt<float>(rows.top, i);
    const float m = LoadAt<float>(rows.middle, i);
    const float b = LoadAt<float>(rows.bottom, i);
    out[i] = Weighted ? (t + b) + 2.0f * m : (t + m) + b;
  }
}

// Steps of 8 samples, then (C1, C3) one block of 4 and single floats, or (C4, C3in4) one
// last pixel of 4. Each member groups the subtractions by where the sample falls.
struct FloatOrders {
  Grouping firstHalf;   // samples 0 to 3 of a step of 8
  Grouping secondHalf;  // samples 4 to 7
  Grouping block;       // the block of 4 after the steps
  Grouping single;      // the single floats after it
};

template <SharpenLayout Layout>
void FloatOutput(const void* centre, const void* sums, void* dst, int32_t count, const FloatOrders& o) {
  const int32_t steps = count & ~7;
  sharpen::Output32f<Layout>(centre, sums, dst, count, [&](int32_t k) {
    if (k < steps) return (k & 7) < 4 ? o.firstHalf : o.secondHalf;
    if (k < steps + 4 && count - steps >= 4) return o.block;
    return o.single;
  });
}

constexpr FloatOrders kOrdersC1 = {Grouping::Sequential, Grouping::Sequential, Grouping::Sequential,
                                   Grouping::Sequential};
constexpr FloatOrders kOrdersC4 = {Grouping::SumRightFirst, Grouping::SumLeftFirst, Grouping::SumLeftFirst,
                                   Grouping::SumLeftFirst};
constexpr FloatOrders kOrdersC3 = {Grouping::PairThenRight, Grouping::Sequential, Grouping::SumLeftFirst,
                                   Grouping::Sequential};
constexpr FloatOrders kOrdersC3in4 = {Grouping::LeftThenPair, Grouping::PairThenRight,
                                      Grouping::SumLeftFirst, Grouping::SumLeftFirst};

}  // namespace

void SharpenColumnSum_8u_Sse2(const void* top, void* sums, int32_t count, int32_t step) {
  ColumnSum8u<1>(top, sums, count, step);
}
void SharpenColumnSum121_8u_Sse2(const void* top, void* sums, int32_t count, int32_t step) {
  ColumnSum8u<2>(top, sums, count, step);
}
void SharpenColumnSum_32f_Sse2(const void* top, void* sums, int32_t count, int32_t step) {
  FloatColumnSum<false>(top, sums, count, step);
}
void SharpenColumnSum121_32f_Sse2(const void* top, void* sums, int32_t count, int32_t step) {
  FloatColumnSum<true>(top, sums, count, step);
}

void SharpenOutput_8u_C1_Sse2(const void* c, const void* s, void* d, int32_t n) {
  Output8u<SharpenLayout::C1>(c, s, d, n);
}
void SharpenOutput_8u_C4_Sse2(const void* c, const void* s, void* d, int32_t n) {
  Output8u<SharpenLayout::C4>(c, s, d, n);
}
void SharpenOutput_8u_C3_Sse2(const void* c, const void* s, void* d, int32_t n) {
  Output8u<SharpenLayout::C3>(c, s, d, n);
}
void SharpenOutput_8u_C3in4_Sse2(const void* c, const void* s, void* d, int32_t n) {
  Output8u<SharpenLayout::C3in4>(c, s, d, n);
}
void SharpenOutput_32f_C1_Sse2(const void* c, const void* s, void* d, int32_t n) {
  FloatOutput<SharpenLayout::C1>(c, s, d, n, kOrdersC1);
}
void SharpenOutput_32f_C4_Sse2(const void* c, const void* s, void* d, int32_t n) {
  FloatOutput<SharpenLayout::C4>(c, s, d, n, kOrdersC4);
}
void SharpenOutput_32f_C3_Sse2(const void* c, const void* s, void* d, int32_t n) {
  FloatOutput<SharpenLayout::C3>(c, s, d, n, kOrdersC3);
}
void SharpenOutput_32f_C3in4_Sse2(const void* c, const void* s, void* d, int32_t n) {
  FloatOutput<SharpenLayout::C3in4>(c, s, d, n, kOrdersC3in4);
}

#define TOMELET_SHARPEN_TABLES(suffix)                                                          \
  const SharpenColumnSumKernel SharpenSumKernels##suffix[kSharpenSumKernelCount] = {            \
      &SharpenColumnSum_8u_Sse2,    &SharpenColumnSum121_8u_Sse2, &SharpenColumnSum_16s_Sse,      \
      &SharpenColumnSum121_16s_Sse, &SharpenColumnSum_32f_Sse2,   &SharpenColumnSum121_32f_Sse2,  \
      &SharpenColumnSum_8u_Sse2,  &SharpenColumnSum_8u_Sse2,                                    \
  };                                                                                            \
  const SharpenOutputSlot SharpenOutKernels##suffix[kSharpenOutputKernelCount] = {              \
      {.columnSum = &SharpenColumnSum_8s_Sse},                                                  \
      {.output = &SharpenOutput_8u_C1_Sse2},   {.output = &SharpenOutput_8u_C4_Sse2},           \
      {.output = &SharpenOutput_8u_C3_Sse2},   {.output = &SharpenOutput_8u_C3in4_Sse2},        \
      {.output = &SharpenOutput_16s_C1_Sse},   {.output = &SharpenOutput_16s_C4_Sse},          \
      {.output = &SharpenOutput_16s_C3_Sse},   {.output = &SharpenOutput_16s_C3in4_Sse},       \
      {.output = &SharpenOutput_32f_C1_Sse2},  {.output = &SharpenOutput_32f_C4_Sse2},         \
      {.output = &SharpenOutput_32f_C3_Sse2},  {.output = &SharpenOutput_32f_C3in4_Sse2},      \
  };
TOMELET_SHARPEN_TABLES(_Sse2)
TOMELET_SHARPEN_TABLES(_Sse3)
TOMELET_SHARPEN_TABLES(_Ssse3)
TOMELET_SHARPEN_TABLES(_Sse41)
#undef TOMELET_SHARPEN_TABLES

}  // namespace tomelet
