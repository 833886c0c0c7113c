// Sharpen kernels of class 1. Its 16s and 8s kernels serve classes 2 to 5 as well: their
// integer results are exact and the same in every class. The float kernels keep this
// class's own orders, which follow the path each sample takes: a scalar head and tail
// around 16-byte vector steps in the column sums, and in the outputs a head block that
// brings the destination to a 16-byte boundary before the vector loop.

#include <cstdint>

#include "resample/ops/SharpenKernels.h"

namespace tomelet {
namespace {

using sharpen::Grouping;

// Head: floats one at a time until the top row reaches a 16-byte boundary; then vectors of
// 4; then the tail one at a time. Rows that cannot reach the boundary together (the top
// row or the step not a multiple of 4 bytes) are summed one float at a time throughout.
// Box sums are (top + mid) + bottom, except in vectors when the step is not a multiple of
// 16 bytes: (top + bottom) + mid. 1-2-1 sums are (top + bottom) + 2 x mid everywhere.
// Exactly count sums are written.
template <bool Weighted>
void FloatColumnSum(const void* top, void* sums, int32_t count, int32_t step) {
  using sharpen::LoadAt;
  const sharpen::Rows rows(top, step);
  auto* out = static_cast<float*>(sums);
  const auto address = reinterpret_cast<uintptr_t>(top);
  int32_t vectorBegin = count, vectorEnd = count;
  if ((address & 3) == 0 && (step & 3) == 0) {
    const auto head = static_cast<int32_t>(((16 - (address & 15)) & 15) / 4);
    if (head < count) {
      vectorBegin = head;
      vectorEnd = head + ((count - head) & ~3);
    }
  }
  const bool stepAligned = (step & 15) == 0;
  for (int32_t i = 0; i < count; ++i) {
    const float t = LoadAt<float>(rows.top, i);
    const float m = LoadAt<float>(rows.middle, i);
    const float b = LoadAt<float>(rows.bottom, i);
    const bool inVector = i >= vectorBegin && i < vectorEnd;
    if (Weighted)
      out[i] = (t + b) + 2.0f * m;
    else
      out[i] = (inVector && !stepAligned) ? (t + b) + m : (t + m) + b;
  }
}

// The C1-style float outputs (C1, C3 and C4). Rows under 4 samples are scalar. A
// destination 4 to 12 bytes past a 16-byte boundary gets a head block of 4 samples;
// then vectors of 4; then the last count mod 4 samples one at a time.
//   head block: c17 - ((left + middle) + right)
//   vectors:    ((c17 - left) - right) - middle
//   scalar:     ((c17 - left) - middle) - right
template <SharpenLayout Layout>
void FloatOutput(const void* centre, const void* sums, void* dst, int32_t count) {
  const auto address = reinterpret_cast<uintptr_t>(dst);
  const bool headBlock = count >= 4 && (address & 3) == 0 && (address & 15) != 0;
  const int32_t vectorEnd = count >= 4 ? (count & ~3) : 0;
  sharpen::Output32f<Layout>(centre, sums, dst, count, [&](int32_t k) {
    if (k >= vectorEnd) return Grouping::Sequential;
    if (headBlock && k < 4) return Grouping::SumLeftFirst;
    return Grouping::RightFirst;
  });
}

}  // namespace

void SharpenColumnSum_8u_Sse(const void* top, void* sums, int32_t count, int32_t step) {
  sharpen::IntegerColumnSum<sharpen::Unsigned8, 1>(top, sums, count, step);
}
void SharpenColumnSum121_8u_Sse(const void* top, void* sums, int32_t count, int32_t step) {
  sharpen::IntegerColumnSum<sharpen::Unsigned8, 2>(top, sums, count, step);
}
void SharpenColumnSum_16s_Sse(const void* top, void* sums, int32_t count, int32_t step) {
  sharpen::IntegerColumnSum<sharpen::Offset16, 1>(top, sums, count, step);
}
void SharpenColumnSum121_16s_Sse(const void* top, void* sums, int32_t count, int32_t step) {
  sharpen::IntegerColumnSum<sharpen::Offset16, 2>(top, sums, count, step);
}
void SharpenColumnSum_32f_Sse(const void* top, void* sums, int32_t count, int32_t step) {
  FloatColumnSum<false>(top, sums, count, step);
}
void SharpenColumnSum121_32f_Sse(const void* top, void* sums, int32_t count, int32_t step) {
  FloatColumnSum<true>(top, sums, count, step);
}
void SharpenColumnSum_8s_Sse(const void* top, void* sums, int32_t count, int32_t step) {
  sharpen::IntegerColumnSum<sharpen::Signed8, 1>(top, sums, count, step);
}

void SharpenOutput_8u_C1_Sse(const void* c, const void* s, void* d, int32_t n) {
  sharpen::Output8u<SharpenLayout::C1>(c, s, d, n);
}
void SharpenOutput_8u_C4_Sse(const void* c, const void* s, void* d, int32_t n) {
  sharpen::Output8u<SharpenLayout::C4>(c, s, d, n);
}
void SharpenOutput_8u_C3_Sse(const void* c, const void* s, void* d, int32_t n) {
  sharpen::Output8u<SharpenLayout::C3>(c, s, d, n);
}
void SharpenOutput_8u_C3in4_Sse(const void* c, const void* s, void* d, int32_t n) {
  sharpen::Output8u<SharpenLayout::C3in4>(c, s, d, n);
}
void SharpenOutput_16s_C1_Sse(const void* c, const void* s, void* d, int32_t n) {
  sharpen::Output16s<SharpenLayout::C1>(c, s, d, n);
}
void SharpenOutput_16s_C4_Sse(const void* c, const void* s, void* d, int32_t n) {
  sharpen::Output16s<SharpenLayout::C4>(c, s, d, n);
}
void SharpenOutput_16s_C3_Sse(const void* c, const void* s, void* d, int32_t n) {
  sharpen::Output16s<SharpenLayout::C3>(c, s, d, n);
}
void SharpenOutput_16s_C3in4_Sse(const void* c, const void* s, void* d, int32_t n) {
  sharpen::Output16s<SharpenLayout::C3in4>(c, s, d, n);
}
void SharpenOutput_32f_C1_Sse(const void* c, const void* s, void* d, int32_t n) {
  FloatOutput<SharpenLayout::C1>(c, s, d, n);
}
void SharpenOutput_32f_C4_Sse(const void* c, const void* s, void* d, int32_t n) {
  FloatOutput<SharpenLayout::C4>(c, s, d, n);
}
void SharpenOutput_32f_C3_Sse(const void* c, const void* s, void* d, int32_t n) {
  FloatOutput<SharpenLayout::C3>(c, s, d, n);
}
// One pixel at a time: ((c17 - left) - middle) - right for samples 0 to 2.
void SharpenOutput_32f_C3in4_Sse(const void* c, const void* s, void* d, int32_t n) {
  sharpen::Output32f<SharpenLayout::C3in4>(c, s, d, n, [](int32_t) { return Grouping::Sequential; });
}

const SharpenColumnSumKernel SharpenSumKernels_Sse[kSharpenSumKernelCount] = {
    &SharpenColumnSum_8u_Sse,     &SharpenColumnSum121_8u_Sse, &SharpenColumnSum_16s_Sse,
    &SharpenColumnSum121_16s_Sse, &SharpenColumnSum_32f_Sse,   &SharpenColumnSum121_32f_Sse,
    &SharpenColumnSum_8u_Sse,     &SharpenColumnSum_8u_Sse,
};
// Slots 2, 6 and 10 hold this class's own four-channel kernels, so that the four-channel
// layout filters each channel with its own neighbours as in the other classes.
const SharpenOutputSlot SharpenOutKernels_Sse[kSharpenOutputKernelCount] = {
    {.columnSum = &SharpenColumnSum_8s_Sse},
    {.output = &SharpenOutput_8u_C1_Sse},   {.output = &SharpenOutput_8u_C4_Sse},
    {.output = &SharpenOutput_8u_C3_Sse},   {.output = &SharpenOutput_8u_C3in4_Sse},
    {.output = &SharpenOutput_16s_C1_Sse},  {.output = &SharpenOutput_16s_C4_Sse},
    {.output = &SharpenOutput_16s_C3_Sse},  {.output = &SharpenOutput_16s_C3in4_Sse},
    {.output = &SharpenOutput_32f_C1_Sse},  {.output = &SharpenOutput_32f_C4_Sse},
    {.output = &SharpenOutput_32f_C3_Sse},  {.output = &SharpenOutput_32f_C3in4_Sse},
};

}  // namespace tomelet
