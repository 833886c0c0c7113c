// The row drivers and kernel tables of sharpen classes 1 to 5: every sample type and
// layout through the drivers, the integer column sums and outputs at their limits, and the
// float orders of each class, bit for bit, at every position and alignment.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "resample/ops/Sharpen.h"
#include "tests/resample/ops/SharpenTestSupport.h"

namespace tomelet {
namespace {

using testing::ClassName;
using testing::ExactBuffer;
using testing::RoundEighth;
using testing::SharpenSource;

using Driver = ResampleStatus (*)(const void*, int32_t, void*, int32_t, int32_t, int32_t, SharpenSampleType,
                                  SharpenLayout);
struct ClassTables {
  Driver driver;
  const SharpenColumnSumKernel* sums;
  const SharpenOutputSlot* outputs;
};
const ClassTables kClasses[kProcessorClassCount] = {
    {},
    {&SharpenRows_8u_Cn_Sse, SharpenSumKernels_Sse, SharpenOutKernels_Sse},
    {&SharpenRows_8u_Cn_Sse2, SharpenSumKernels_Sse2, SharpenOutKernels_Sse2},
    {&SharpenRows_8u_Cn_Sse3, SharpenSumKernels_Sse3, SharpenOutKernels_Sse3},
    {&SharpenRows_8u_Cn_Ssse3, SharpenSumKernels_Ssse3, SharpenOutKernels_Ssse3},
    {&SharpenRows_8u_Cn_Sse41, SharpenSumKernels_Sse41, SharpenOutKernels_Sse41},
};

constexpr SharpenLayout kLayouts[] = {SharpenLayout::C1, SharpenLayout::C4, SharpenLayout::C3, SharpenLayout::C3in4};
int ChannelsOf(SharpenLayout layout) { return layout == SharpenLayout::C4 ? 4 : int(layout); }
const char* LayoutName(SharpenLayout layout) {
  static const char* const kNames[] = {"", "C1", "C4", "C3", "C3in4"};
  return kNames[int(layout)];
}

uint32_t Bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

// Floats of widely varied size and sign, so that different orders of the same additions
// round differently.
float WideFloat(std::mt19937& rng) {
  std::uniform_real_distribution<float> mantissa(1.0f, 2.0f);
  std::uniform_int_distribution<int> exponent(-12, 12);
  return std::ldexp(mantissa(rng), exponent(rng)) * (rng() & 1 ? 1.0f : -1.0f);
}

class SharpenClass : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override { TOMELET_SKIP_UNLESS_CLASS_RUNS(GetParam()); }
  int cls() const { return GetParam(); }
  const ClassTables& tables() const { return kClasses[GetParam()]; }
  SharpenOutputKernel output(int type, SharpenLayout layout) const {
    return tables().outputs[type * 4 + int(layout)].output;
  }
};

TEST_P(SharpenClass, TablesRepeatTheBoxSumWhereStated) {
  for (int i = 0; i < kSharpenSumKernelCount; ++i) EXPECT_NE(tables().sums[i], nullptr) << "sum " << i;
  EXPECT_EQ(tables().sums[6], tables().sums[0]);
  EXPECT_EQ(tables().sums[7], tables().sums[0]);
  EXPECT_NE(tables().outputs[0].columnSum, nullptr);
  for (int i = 1; i < kSharpenOutputKernelCount; ++i) EXPECT_NE(tables().outputs[i].output, nullptr) << "out " << i;
}

// Every type and layout through the driver, widths 1 to 20 (every tail of every step),
// against the filter as stated. Floats are whole numbers here, so every order of the
// additions is exact and the driver's wiring (kernels, offsets, channels) is what counts.
// C3in4 leaves sample 3 of each destination pixel; the C4 layout filters all four samples,
// in class 1 too, with each channel's own neighbours.
TEST_P(SharpenClass, DriverFiltersEveryTypeAndLayout) {
  std::mt19937 rng(31 + cls());
  for (int type = 0; type < 3; ++type)
    for (SharpenLayout layout : kLayouts)
      for (int width = 1; width <= 20; ++width) {
        const int height = 1 + width % 3, ch = ChannelsOf(layout), size = 1 << type;
        SCOPED_TRACE(std::string("type ") + std::to_string(type) + " " + LayoutName(layout) + " width " +
                     std::to_string(width));
        SharpenSource src(width, height, ch, size, /*padding=*/size * (width % 2));
        std::uniform_int_distribution<int> i16(-32768, 32767), small(-2000, 2000);
        for (int y = -1; y <= height; ++y)
          for (int x = -1; x <= width; ++x)
            for (int k = 0; k < ch; ++k) {
              if (type == 0) src.set<uint8_t>(x, y, k, uint8_t(rng()));
              if (type == 1) src.set<int16_t>(x, y, k, int16_t(rng() % 4 ? i16(rng) : (rng() & 1 ? -32768 : 32767)));
              if (type == 2) src.set<float>(x, y, k, float(small(rng)));
            }
        const int dstStep = width * ch * size + 2 * size;
        const std::vector<uint8_t> before = testing::RandomBytes(rng, size_t(dstStep) * height);
        ExactBuffer dst(before.size());
        std::copy(before.begin(), before.end(), dst.begin());
        ASSERT_EQ(tables().driver(src.region(), src.step(), dst.data(), dstStep, width, height,
                                  SharpenSampleType(type), layout),
                  ResampleStatus::Ok);
        for (int y = 0; y < height; ++y)
          for (int i = 0; i < dstStep / size; ++i) {
            const int x = i / ch, k = i % ch;
            const uint8_t* got = dst.data() + size_t(y) * dstStep + size_t(i) * size;
            const uint8_t* old = before.data() + size_t(y) * dstStep + size_t(i) * size;
            const bool written = x < width && !(layout == SharpenLayout::C3in4 && k == 3);
            if (!written) {
              ASSERT_EQ(std::memcmp(got, old, size), 0) << "row " << y << " sample " << i << " changed";
              continue;
            }
            if (type == 0) {
              ASSERT_EQ(*got, RoundEighth(src.a<uint8_t>(x, y, k), 0, 255)) << "row " << y << " sample " << i;
            } else if (type == 1) {
              int16_t v;
              std::memcpy(&v, got, 2);
              ASSERT_EQ(v, RoundEighth(src.a<int16_t>(x, y, k), -32768, 32767)) << "row " << y << " sample " << i;
            } else {
              float v;
              std::memcpy(&v, got, 4);
              ASSERT_EQ(v, float(src.a<float>(x, y, k) / 8)) << "row " << y << " sample " << i;
            }
          }
      }
}

// The signed limits and ties of the 16-bit outputs through a 3x3 block: centre c and eight
// neighbours equal to n (or n spread over the first few), in every layout.
TEST_P(SharpenClass, SignedOutputsSaturateAndRoundToEven) {
  struct Vector {
    int centre, neighbour, count, expected;  // `count` neighbours hold `neighbour`, the rest 0
  } vectors[] = {
      {32767, -32768, 8, 32767},  {-32768, 32767, 8, -32768},  // beyond int16: saturated
      {0, 1, 4, 0},   {0, 3, 4, -2},  {0, 5, 4, -2},  {0, 7, 4, -4},  // a = -4, -12, -20, -28
      {0, -1, 4, 0},  {0, -3, 4, 2},                                  // a = 4, 12
      {-1234, -1234, 8, -1234},                                        // flat
  };
  for (SharpenLayout layout : kLayouts)
    for (const Vector& v : vectors) {
      const int ch = ChannelsOf(layout);
      SharpenSource src(1, 1, ch, 2);
      int placed = 0;
      for (int y = -1; y <= 1; ++y)
        for (int x = -1; x <= 1; ++x) {
          const bool centre = x == 0 && y == 0;
          const int value = centre ? v.centre : placed++ < v.count ? v.neighbour : 0;
          for (int k = 0; k < ch; ++k) src.set<int16_t>(x, y, k, int16_t(value));
        }
      ExactBuffer dst(2 * ch, 0x11);
      ASSERT_EQ(tables().driver(src.region(), src.step(), dst.data(), 2 * ch, 1, 1, SharpenSampleType::Type16s, layout),
                ResampleStatus::Ok);
      for (int k = 0; k < ch; ++k) {
        int16_t got;
        std::memcpy(&got, dst.data() + 2 * k, 2);
        if (layout == SharpenLayout::C3in4 && k == 3)
          EXPECT_EQ(uint16_t(got), 0x1111);
        else
          EXPECT_EQ(got, v.expected) << LayoutName(layout) << " centre " << v.centre << " neighbour " << v.neighbour;
      }
    }
}

// Every centre byte against every 3x3 sum 0 ... 2295 through the one-channel 8-bit output
// kernel: a row of the 256 centres with column sums whose every run of three adds to S9.
TEST_P(SharpenClass, EightBitOutputForEveryCentreAndSum) {
  const SharpenOutputKernel kernel = output(0, SharpenLayout::C1);
  uint8_t centres[256];
  for (int c = 0; c < 256; ++c) centres[c] = uint8_t(c);
  alignas(16) uint16_t sums[256 + 2 + 16];
  uint8_t out[256];
  for (int s9 = 0; s9 <= 2295; ++s9) {
    for (int j = 0; j < 256 + 2 + 16; ++j) sums[j] = uint16_t(s9 / 3 + (j % 3 < s9 % 3 ? 1 : 0));
    kernel(centres, sums, out, 256);
    for (int c = 0; c < 256; ++c) ASSERT_EQ(out[c], RoundEighth(17 * c - s9, 0, 255)) << "c " << c << " S9 " << s9;
  }
}

// Column sums at the limits of each integer type, for counts below, at and past the
// vector steps; exactly count sums are written.
TEST_P(SharpenClass, IntegerColumnSumLimits) {
  struct Limit {
    SharpenColumnSumKernel kernel;
    int sampleBytes, sumBytes;
    bool signedSum;
    int64_t sample, expected;
  };
  const SharpenColumnSumKernel* s = tables().sums;
  const SharpenColumnSumKernel signed8 = tables().outputs[0].columnSum;
  const Limit limits[] = {
      {s[0], 1, 2, false, 255, 765},        {s[1], 1, 2, false, 255, 1020},
      {s[2], 2, 4, true, -32768, 0},        {s[3], 2, 4, true, -32768, 0},
      {s[2], 2, 4, true, 32767, 3 * 65535}, {s[3], 2, 4, true, 32767, 4 * 65535},
      {signed8, 1, 2, true, -128, -384},    {signed8, 1, 2, true, 127, 381},
  };
  for (const Limit& l : limits)
    for (int count : {1, 3, 4, 7, 8, 9, 15, 16, 17, 33}) {
      const int step = count * l.sampleBytes + 5;
      std::vector<uint8_t> rows(size_t(step) * 3);
      for (int r = 0; r < 3; ++r)
        for (int i = 0; i < count; ++i) std::memcpy(&rows[size_t(r) * step + size_t(i) * l.sampleBytes], &l.sample, l.sampleBytes);
      alignas(16) uint8_t sums[64 * 4];
      std::fill(std::begin(sums), std::end(sums), 0xEE);
      l.kernel(rows.data(), sums, count, step);
      for (int i = 0; i < count; ++i) {
        int64_t got = 0;
        if (l.sumBytes == 2) {
          int16_t v16;
          std::memcpy(&v16, sums + 2 * i, 2);
          got = l.signedSum ? v16 : int64_t(uint16_t(v16));
        } else {
          int32_t v32;
          std::memcpy(&v32, sums + 4 * i, 4);
          got = v32;
        }
        ASSERT_EQ(got, l.expected) << "sample " << l.sample << " count " << count << " at " << i;
      }
      for (size_t b = size_t(count) * l.sumBytes; b < sizeof sums; ++b) ASSERT_EQ(sums[b], 0xEE) << "count " << count;
    }
}

// Integer column sums of random rows, every count from 1 to 40 (vector steps and every
// tail), against top + w x middle + bottom; nothing past count is written.
TEST_P(SharpenClass, IntegerColumnSumsOfRandomRows) {
  struct Kernel {
    SharpenColumnSumKernel kernel;
    int sampleBytes, middleWeight;
    bool signedSample;
  };
  const SharpenColumnSumKernel* s = tables().sums;
  const Kernel kernels[] = {{s[0], 1, 1, false}, {s[1], 1, 2, false}, {s[2], 2, 1, true},
                            {s[3], 2, 2, true},  {tables().outputs[0].columnSum, 1, 1, true}};
  std::mt19937 rng(47);
  for (const Kernel& k : kernels)
    for (int count = 1; count <= 40; ++count) {
      const int step = count * k.sampleBytes + 3;
      const std::vector<uint8_t> rows = testing::RandomBytes(rng, size_t(step) * 2 + size_t(count) * k.sampleBytes);
      const auto sample = [&](int row, int i) -> int64_t {
        const uint8_t* p = rows.data() + size_t(row) * step + size_t(i) * k.sampleBytes;
        if (k.sampleBytes == 1) return k.signedSample ? int8_t(*p) : *p;
        int16_t v;
        std::memcpy(&v, p, 2);
        return v + 32768;  // 16-bit samples are summed with their offset
      };
      const int sumBytes = k.sampleBytes == 2 ? 4 : 2;
      alignas(16) uint8_t sums[41 * 4];
      std::fill(std::begin(sums), std::end(sums), 0xEE);
      k.kernel(rows.data(), sums, count, step);
      for (int i = 0; i < count; ++i) {
        const int64_t expected = sample(0, i) + k.middleWeight * sample(1, i) + sample(2, i);
        int64_t got;
        if (sumBytes == 4) {
          int32_t v;
          std::memcpy(&v, sums + 4 * i, 4);
          got = v;
        } else {
          int16_t v;
          std::memcpy(&v, sums + 2 * i, 2);
          got = k.signedSample ? v : uint16_t(v);
        }
        ASSERT_EQ(got, expected) << "count " << count << " at " << i;
      }
      for (size_t b = size_t(count) * sumBytes; b < sizeof sums; ++b) ASSERT_EQ(sums[b], 0xEE) << "count " << count;
    }
}

// The float orders of the column sums, bit for bit. Classes 2 to 5: box (t + m) + b and
// 1-2-1 (t + b) + 2m everywhere, and the elements after count up to the next multiple of 4
// cleared. Class 1: floats one at a time until the top row reaches a 16-byte boundary,
// then vectors of 4, then single floats; box sums in vectors are (t + b) + m unless the step
// is a multiple of 16 bytes; rows whose top or step is not a multiple of 4 bytes are summed
// one at a time throughout; nothing past count is written.
TEST_P(SharpenClass, FloatColumnSumOrders) {
  std::mt19937 rng(41);
  const bool classOne = cls() == 1;
  int discriminating = 0;
  for (bool weighted : {false, true})
    for (int topOffset : {0, 4, 8, 12, 2})
      for (int step : {64, 68, 72, 76, 66, 80})
        for (int count = 1; count <= 19; ++count) {
          const SharpenColumnSumKernel kernel = tables().sums[weighted ? 5 : 4];
          alignas(16) uint8_t rows[16 + 3 * 80 + 32];
          for (int r = 0; r < 3; ++r)
            for (int i = 0; i < count; ++i) {
              const float f = WideFloat(rng);
              std::memcpy(rows + topOffset + r * step + 4 * i, &f, 4);
            }
          alignas(16) float sums[32];
          std::fill(std::begin(sums), std::end(sums), -7.0f);
          kernel(rows + topOffset, sums, count, step);

          const bool rowsAligned = topOffset % 4 == 0 && step % 4 == 0;
          const int head = rowsAligned ? std::min(count, (16 - topOffset % 16) % 16 / 4) : count;
          const int vectorEnd = head + (count - head) / 4 * 4;
          for (int i = 0; i < 32; ++i) {
            if (i >= count) {
              const bool cleared = !classOne && i < (count + 3) / 4 * 4;
              ASSERT_EQ(Bits(sums[i]), Bits(cleared ? 0.0f : -7.0f)) << "spare " << i << " count " << count;
              continue;
            }
            float t, m, b;
            std::memcpy(&t, rows + topOffset + 4 * i, 4);
            std::memcpy(&m, rows + topOffset + step + 4 * i, 4);
            std::memcpy(&b, rows + topOffset + 2 * step + 4 * i, 4);
            const bool bottomSecond = classOne && !weighted && i >= head && i < vectorEnd && step % 16 != 0;
            const float expected = weighted ? (t + b) + 2.0f * m : bottomSecond ? (t + b) + m : (t + m) + b;
            discriminating += Bits((t + m) + b) != Bits((t + b) + m) ? 1 : 0;
            ASSERT_EQ(Bits(sums[i]), Bits(expected))
                << (weighted ? "1-2-1" : "box") << " top+" << topOffset << " step " << step << " count " << count
                << " at " << i;
          }
        }
  EXPECT_GT(discriminating, 1000) << "the values do not tell the orders apart";
}

// The float output orders, bit for bit, by where each sample falls.
// Classes 2 to 5, in steps of 8 and then a block of 4 and single floats:
//            samples 0-3 of a step      4-7 of a step            block of 4            single
//   C1       ((c-l)-m)-r                ((c-l)-m)-r              ((c-l)-m)-r           ((c-l)-m)-r
//   C4       c-(l+(m+r))                c-((l+m)+r)              c-((l+m)+r)           -
//   C3       (c-(l+m))-r                ((c-l)-m)-r              c-((l+m)+r)           ((c-l)-m)-r
//   C3in4    (c-l)-(m+r)                (c-(l+m))-r              c-((l+m)+r)           -
// Class 1 (C1, C3 and its C4): under 4 samples all ((c-l)-m)-r; otherwise, when the
// destination is 4, 8 or 12 bytes past a 16-byte boundary, samples 0-3 c-((l+m)+r); the
// other samples of whole fours ((c-l)-r)-m; the last count mod 4 ((c-l)-m)-r. Its C3in4:
// ((c-l)-m)-r everywhere. c is 17 x centre rounded to float; the result is times 0.125.
float ExpectedOutput(int cls, SharpenLayout layout, int count, int k, uintptr_t dstAddress, float c, float l,
                     float m, float r) {
  const float c17 = 17.0f * c;
  const float sequential = ((c17 - l) - m) - r, sumLeft = c17 - ((l + m) + r);
  float a;
  if (cls == 1) {
    const bool head = count >= 4 && dstAddress % 4 == 0 && dstAddress % 16 != 0 && k < 4;
    if (layout == SharpenLayout::C3in4 || k >= count / 4 * 4 || count < 4)
      a = sequential;
    else
      a = head ? sumLeft : ((c17 - l) - r) - m;
  } else {
    const int steps = count / 8 * 8;
    const bool first = k < steps && k % 8 < 4, second = k < steps && k % 8 >= 4;
    const bool block = k >= steps && k < steps + 4 && count - steps >= 4;
    switch (layout) {
      case SharpenLayout::C1: a = sequential; break;
      case SharpenLayout::C4: a = first ? c17 - (l + (m + r)) : sumLeft; break;
      case SharpenLayout::C3: a = first ? (c17 - (l + m)) - r : block ? sumLeft : sequential; break;
      default: a = first ? (c17 - l) - (m + r) : second ? (c17 - (l + m)) - r : sumLeft; break;
    }
  }
  return a * 0.125f;
}

TEST_P(SharpenClass, FloatOutputOrders) {
  std::mt19937 rng(43);
  int discriminating = 0;
  for (SharpenLayout layout : kLayouts) {
    const int ch = ChannelsOf(layout);
    const SharpenOutputKernel kernel = output(2, layout);
    for (int width = 1; width * ch <= 40; ++width)
      for (int dstOffset : {0, 4, 8, 12, 2})
        for (int centreOffset : {0, 4, 1}) {
          const int count = width * ch;
          alignas(16) float sums[40 + 8 + 16];
          for (float& s : sums) s = WideFloat(rng);
          alignas(16) uint8_t centre[4 + 40 * 4];
          for (int k = 0; k < count; ++k) {
            const float f = WideFloat(rng);
            std::memcpy(centre + centreOffset + 4 * k, &f, 4);
          }
          alignas(16) uint8_t dst[16 + 40 * 4 + 4];
          std::fill(std::begin(dst), std::end(dst), 0xB5);
          kernel(centre + centreOffset, sums, dst + dstOffset, count);
          for (int b = 0; b < dstOffset; ++b) ASSERT_EQ(dst[b], 0xB5);
          for (size_t b = size_t(dstOffset) + 4 * count; b < sizeof dst; ++b) ASSERT_EQ(dst[b], 0xB5);
          for (int k = 0; k < count; ++k) {
            uint32_t got;
            std::memcpy(&got, dst + dstOffset + 4 * k, 4);
            if (layout == SharpenLayout::C3in4 && k % 4 == 3) {
              ASSERT_EQ(got, 0xB5B5B5B5u);
              continue;
            }
            float c;
            std::memcpy(&c, centre + centreOffset + 4 * k, 4);
            const float l = sums[k], m = sums[k + ch], r = sums[k + 2 * ch];
            const float expected = ExpectedOutput(cls(), layout, count, k,
                                                  reinterpret_cast<uintptr_t>(dst + dstOffset), c, l, m, r);
            discriminating += Bits((((17.0f * c) - l) - m) - r) != Bits((17.0f * c) - ((l + m) + r)) ? 1 : 0;
            ASSERT_EQ(got, Bits(expected)) << LayoutName(layout) << " count " << count << " dst+" << dstOffset
                                           << " at " << k;
          }
        }
  }
  EXPECT_GT(discriminating, 1000) << "the values do not tell the orders apart";
}

// Nothing is clamped or converted in the float outputs: infinities and NaN pass through.
TEST_P(SharpenClass, FloatOutputsPassNaNAndInfinity) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  alignas(16) float sums[4 + 2 + 16] = {};
  const float centre[4] = {inf, -inf, nan, 1.0f};
  float out[4];
  output(2, SharpenLayout::C1)(centre, sums, out, 4);
  EXPECT_EQ(out[0], inf);
  EXPECT_EQ(out[1], -inf);
  EXPECT_TRUE(std::isnan(out[2]));
  EXPECT_EQ(out[3], 2.125f);
  sums[5] = nan;  // the right-hand sum of sample 3 only
  output(2, SharpenLayout::C1)(centre, sums, out, 4);
  EXPECT_EQ(out[1], -inf);
  EXPECT_TRUE(std::isnan(out[3]));
}

INSTANTIATE_TEST_SUITE_P(ClassesOneToFive, SharpenClass, ::testing::Range(1, kProcessorClassCount),
                         [](const ::testing::TestParamInfo<int>& info) { return ClassName(info.param); });

}  // namespace
}  // namespace tomelet
