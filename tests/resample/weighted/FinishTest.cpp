// How each class turns a sum into a sample, and the vectors that pin where the
// classes' orders of additions differ.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "resample/weighted/WeightedPasses.h"
#include "tests/resample/weighted/WeightedFixture.h"

namespace tomelet {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

bool IsVector(ProcessorClass cls) { return static_cast<int>(cls) >= 2; }

// The sample that a sum of exactly `sum` becomes: one sample 1 in a zero image, its
// column weight `sum`, the row weight on the centre tap.
template <typename T>
T FinishOf(ProcessorClass cls, int taps, float sum) {
  std::vector<T> image(7 * 7, 0);
  image[3 * 7 + 3] = 1;
  std::vector<float> rowW(taps, 0.0f), colW(taps, 0.0f);
  rowW[taps / 2 - 1] = 1.0f;
  colW[taps / 2 - 1] = sum;
  const WeightedGroup group = taps == 4 ? WeightedGroup::FourTapC1 : WeightedGroup::SixTapC1;
  const std::vector<T> out =
      test::RunOnImage<T>(cls, group, 1, 1, image, 7, 7, {3}, {3}, rowW, colW);
  EXPECT_EQ(out.size(), 1u);
  return out.empty() ? T(0) : out[0];
}

// Four-tap integer finishes. The generic classes add the double 0.5000001, the vector
// classes the float 0.50000012 to a float sum; 16s rounds down, 8u and 16u clamp the
// truncation; 16u in classes 2 to 4 saturates through the signed range, so a NaN or
// out-of-range sum gives 65535 there and 0 in class 5.
TEST(WeightedFinish, FourTapIntegerSamples) {
  struct Row {
    float sum;
    uint8_t g8;
    uint16_t g16;
    int16_t g16s;
    uint8_t v8;
    uint16_t v16, v16c5;
    int16_t v16s;
  } const rows[] = {
      {2.5f, 3, 3, 3, 3, 3, 3, 3},
      {0.5f, 1, 1, 1, 1, 1, 1, 1},
      {0.49999997f, 1, 1, 1, 1, 1, 1, 1},
      {1.4999999f, 1, 1, 1, 2, 2, 2, 2},
      {1.9999999f, 2, 2, 2, 2, 2, 2, 2},
      {7.0f, 7, 7, 7, 7, 7, 7, 7},
      {254.5f, 255, 255, 255, 255, 255, 255, 255},
      {255.5f, 255, 256, 256, 255, 256, 256, 256},
      {32767.5f, 255, 32768, 32767, 255, 32768, 32768, 32767},
      {65535.5f, 255, 65535, 32767, 255, 65535, 65535, 32767},
      {2147483520.0f, 255, 65535, 32767, 255, 65535, 65535, 32767},
      {-0.75f, 0, 0, -1, 0, 0, 0, -1},
      {-1.0f, 0, 0, -1, 0, 0, 0, -1},
      {-2.0f, 0, 0, -2, 0, 0, 0, -2},
      {-5.0f, 0, 0, -5, 0, 0, 0, -5},
      {-32768.0f, 0, 0, -32768, 0, 0, 0, -32768},
      {-2147450880.0f, 0, 0, -32768, 0, 0, 0, -32768},
      {-2147483648.0f, 0, 0, -32768, 0, 65535, 0, -32768},
      {3.0e9f, 0, 0, -32768, 0, 65535, 0, -32768},
      {kInf, 0, 0, -32768, 0, 65535, 0, -32768},
      {-kInf, 0, 0, -32768, 0, 65535, 0, -32768},
      {kNaN, 0, 0, -32768, 0, 65535, 0, -32768},
  };
  for (ProcessorClass cls : test::kAllClasses) {
    if (!test::ClassRunsHere(cls)) continue;
    const bool vector = IsVector(cls), class5 = cls == ProcessorClass::Sse41;
    for (const Row& r : rows) {
      SCOPED_TRACE(testing::Message() << test::ClassName(cls) << " sum " << r.sum);
      EXPECT_EQ(+FinishOf<uint8_t>(cls, 4, r.sum), +(vector ? r.v8 : r.g8));
      EXPECT_EQ(FinishOf<uint16_t>(cls, 4, r.sum), vector ? (class5 ? r.v16c5 : r.v16) : r.g16);
      EXPECT_EQ(FinishOf<int16_t>(cls, 4, r.sum), vector ? r.v16s : r.g16s);
    }
  }
}

// Six-tap signed 16-bit finishes. 0.49999988 (0.5 - 2^-23) plus the float bias is
// exactly 1; plus the double bias it stays below 1.
TEST(WeightedFinish, SixTapSigned16Samples) {
  struct Row {
    float sum;
    int16_t generic, vector;
  } const rows[] = {
      {2.0f, 2, 2},
      {2.5f, 3, 3},
      {-5.0f, -5, -5},
      {-2.0f, -2, -2},
      {-1.5f, -1, -1},
      {-1.0f, -1, -1},
      {-0.25f, 0, 0},
      {-32768.0f, -32768, -32768},
      {-32769.75f, -32768, -32768},
      {32767.75f, 32767, 32767},
      {0.49999997f, 1, 1},
      {0.49999988f, 0, 1},
      {3.0e9f, -32768, -32768},
      {kNaN, -32768, -32768},
  };
  for (ProcessorClass cls : test::kAllClasses) {
    if (!test::ClassRunsHere(cls)) continue;
    for (const Row& r : rows) {
      SCOPED_TRACE(testing::Message() << test::ClassName(cls) << " sum " << r.sum);
      EXPECT_EQ(FinishOf<int16_t>(cls, 6, r.sum), IsVector(cls) ? r.vector : r.generic);
    }
  }
}

// An identity filter copies every sample, negative 16s samples included, and leaves
// the fourth sample of three-of-four pixels alone, in every class and form.
template <typename T>
void CheckIdentityCopies(const std::vector<T>& values) {
  const int32_t width = 9, height = 5;
  std::vector<int32_t> ys(height), xs(width);
  for (int32_t i = 0; i < height; ++i) ys[i] = i;
  for (int32_t j = 0; j < width; ++j) xs[j] = j;
  const int32_t forms[][2] = {{4, 4}, {3, 3}, {4, 3}, {1, 1}};
  for (ProcessorClass cls : test::kAllClasses) {
    if (!test::ClassRunsHere(cls)) continue;
    for (int taps : {4, 6}) {
      std::vector<float> rowW(taps * height, 0.0f), colW(taps * width, 0.0f);
      for (int32_t i = 0; i < height; ++i) rowW[taps * i + taps / 2 - 1] = 1.0f;
      for (int32_t j = 0; j < width; ++j) colW[taps * j + taps / 2 - 1] = 1.0f;
      for (const auto& form : forms) {
        const int32_t channels = form[0], layout = form[1];
        std::vector<T> image(size_t(width) * height * channels);
        for (size_t i = 0; i < image.size(); ++i) image[i] = values[i % values.size()];
        const WeightedGroup group =
            taps == 4 ? (layout == 1 ? WeightedGroup::FourTapC1 : WeightedGroup::FourTapCn)
                      : (layout == 1 ? WeightedGroup::SixTapC1 : WeightedGroup::SixTapCn);
        const std::vector<T> dst = test::RunOnImage<T>(cls, group, channels, layout, image, width,
                                                       height, ys, xs, rowW, colW, T(42));
        if (dst.empty()) continue;
        for (size_t i = 0; i < image.size(); ++i) {
          const bool kept = layout == 3 && channels == 4 && i % 4 == 3;
          ASSERT_EQ(dst[i], kept ? T(42) : image[i])
              << test::ClassName(cls) << " taps " << taps << " channels " << channels << " layout "
              << layout << " sample " << i << ": " << +dst[i];
        }
      }
    }
  }
}

TEST(WeightedFinish, IdentityWeightsCopyEverySample) {
  CheckIdentityCopies<uint8_t>({0, 1, 127, 128, 254, 255, 77});
  CheckIdentityCopies<uint16_t>({0, 1, 32767, 32768, 65534, 65535, 1234});
  CheckIdentityCopies<int16_t>({-32768, -32767, -2, -1, 0, 1, 32766, 32767, -1234});
  CheckIdentityCopies<float>({-1e30f, -2.5f, -0.0f, 0.0f, 1e-40f, 0.1f, 3e38f});
}

// Four-tap rows of 32f samples 1, -1, 2^-24, 2^-24 (pixels x-1 .. x+2), weights all 1,
// every column at the same pixel. The generic class adds from x+2 down in double and
// gets 2^-23; the vector classes add the outer and the inner taps first and get 2^-24,
// except the one-channel pass in its groups of four columns, which adds x-1 and x first.
TEST(WeightedFinish, FourTapOrdersOfAdditionShowInTheLastBit) {
  const float tiny = std::ldexp(1.0f, -24), twice = std::ldexp(1.0f, -23);
  const std::vector<float> rowW = {0, 1, 0, 0};
  for (ProcessorClass cls : test::kAllClasses) {
    if (!test::ClassRunsHere(cls)) continue;
    SCOPED_TRACE(test::ClassName(cls));
    const bool vector = IsVector(cls);
    for (int32_t width : {5, 1}) {
      const std::vector<int32_t> xs(width, 1);
      const std::vector<float> colW(4 * width, 1.0f);
      const std::vector<float> out =
          test::RunOnImage<float>(cls, WeightedGroup::FourTapC1, 1, 1, {1.0f, -1.0f, tiny, tiny}, 4,
                                  1, {0}, xs, rowW, colW);
      for (int32_t j = 0; j < width; ++j) {
        const bool grouped = j < width / 4 * 4;
        EXPECT_EQ(out[j], !vector || grouped ? twice : tiny)
            << "width " << width << " column " << j;
      }
    }
    const int32_t forms[][2] = {{4, 4}, {3, 3}, {4, 3}};
    for (const auto& form : forms) {
      const int32_t n = form[0];
      std::vector<float> image;
      for (float v : {1.0f, -1.0f, tiny, tiny}) image.insert(image.end(), n, v);
      const std::vector<float> out =
          test::RunOnImage<float>(cls, WeightedGroup::FourTapCn, n, form[1], image, 4, 1, {0},
                                  {1, 1}, rowW, std::vector<float>(8, 1.0f), -7.0f);
      for (size_t k = 0; k < out.size(); ++k) {
        const bool kept = n == 4 && form[1] == 3 && k % 4 == 3;
        EXPECT_EQ(out[k], kept ? -7.0f : (vector ? tiny : twice))
            << "channels " << n << " layout " << form[1] << " sample " << k;
      }
    }
  }
}

// Sums that a fused multiply-add would change: the vector classes must round every
// product before adding it, whatever the compiler was allowed to do. (1 + 2^-12)^2
// rounds to 1 + 2^-11 in float, which cancels the next tap exactly; fused, 2^-24 would
// survive. 4097 x 4097 rounds to 16785408, likewise one short of the exact product.
// The generic classes sum in double, where these products are exact.
TEST(WeightedFinish, FloatSumsAreNeverFused) {
  const float a = 1.0f + std::ldexp(1.0f, -12), b = -(1.0f + std::ldexp(1.0f, -11));
  const float exact = std::ldexp(1.0f, -24);
  for (ProcessorClass cls : test::kAllClasses) {
    if (!test::ClassRunsHere(cls)) continue;
    SCOPED_TRACE(test::ClassName(cls));
    const float want = IsVector(cls) ? 0.0f : exact;
    const int16_t want16 = IsVector(cls) ? 0 : 1;
    const std::vector<float> identity4 = {0, 1, 0, 0};
    // Four-tap row, four channels: x-1 and x+2 are added first.
    {
      std::vector<float> image;
      for (float v : {a, 0.0f, 0.0f, b}) image.insert(image.end(), 4, v);
      const auto out = test::RunOnImage<float>(cls, WeightedGroup::FourTapCn, 4, 4, image, 4, 1,
                                               {0}, {1}, identity4, {a, 0, 0, 1});
      for (float v : out) EXPECT_EQ(v, want) << "four-tap row, four channels";
    }
    // Four-tap row, one channel: x-1 and x in the groups of four, x-1 and x+1 after.
    {
      const auto grouped = test::RunOnImage<float>(
          cls, WeightedGroup::FourTapC1, 1, 1, {a, b, 0.0f, 0.0f}, 4, 1, {0}, {1, 1, 1, 1},
          identity4, std::vector<float>{a, 1, 0, 0, a, 1, 0, 0, a, 1, 0, 0, a, 1, 0, 0});
      for (float v : grouped) EXPECT_EQ(v, want) << "four-tap row, one channel";
      const auto single =
          test::RunOnImage<float>(cls, WeightedGroup::FourTapC1, 1, 1, {a, 0.0f, b, 0.0f}, 4, 1,
                                  {0}, {1}, identity4, {a, 0, 1, 0});
      EXPECT_EQ(single[0], want) << "four-tap row, one channel, last columns";
    }
    // Four-tap column: rows y-1 and y are added first.
    {
      const auto out =
          test::RunOnImage<float>(cls, WeightedGroup::FourTapC1, 1, 1, {0.0f, a, b, 0.0f}, 1, 4,
                                  {2}, {0}, {a, 1, 0, 0}, identity4);
      EXPECT_EQ(out[0], want) << "four-tap column";
    }
    const std::vector<float> identity6 = {0, 0, 1, 0, 0, 0};
    // Six-tap 16s row, four channels: taps x-2 and x-1 are added first.
    {
      std::vector<int16_t> image;
      for (int16_t v : {4097, -8196, 0, 0, 0, 0}) image.insert(image.end(), 4, v);
      const auto out = test::RunOnImage<int16_t>(cls, WeightedGroup::SixTapCn, 4, 4, image, 6, 1,
                                                 {0}, {2}, identity6, {4097, 2048, 0, 0, 0, 0});
      for (int16_t v : out) EXPECT_EQ(v, want16) << "six-tap row, four channels";
    }
    // Six-tap 16s row, one channel, colWeights on a 16-byte boundary: column 0 adds
    // x-2 and x+2 first, column 1 x-2 and x.
    {
      std::vector<int16_t> row(16, 0);
      row[0] = 4097;
      row[4] = -8196;
      row[8] = 4097;
      row[10] = -8196;
      const auto out =
          test::RunOnImage<int16_t>(cls, WeightedGroup::SixTapC1, 1, 1, row, 16, 1, {0}, {2, 10},
                                    identity6, {4097, 0, 0, 0, 2048, 0, 4097, 0, 2048, 0, 0, 0});
      EXPECT_EQ(out, std::vector<int16_t>(2, want16)) << "six-tap row, one channel";
    }
    // Six-tap 16s column: rows y-2 and y-1 are added first.
    {
      const auto out =
          test::RunOnImage<int16_t>(cls, WeightedGroup::SixTapC1, 1, 1, {-8196, 4097, 0, 0, 0, 0},
                                    1, 6, {2}, {0}, {2048, 4097, 0, 0, 0, 0}, identity6);
      EXPECT_EQ(out[0], want16) << "six-tap column";
    }
  }
}

// The one-channel 16s row pass of the vector classes adds a column's products in one of
// two orders, by the alignment of the column's weight record; with samples 1 at x-2, x,
// x+2 and weights 1, -1, 2^-30 there, one order keeps 2^-30 and the other loses it.
TEST(WeightedFinish, SixTapOneChannelOrderFollowsTheWeightAddress) {
  using RowPass = void (*)(const int16_t*, const int32_t*, const float*, float*, int32_t);
  const RowPass passes[] = {SixTapRowPass_16s_C1_Sse2, SixTapRowPass_16s_C1_Sse3,
                            SixTapRowPass_16s_C1_Ssse3, SixTapRowPass_16s_C1_Sse41};
  const ProcessorClass classes[] = {ProcessorClass::Sse2, ProcessorClass::Sse3,
                                    ProcessorClass::Ssse3, ProcessorClass::Sse41};
  const float kept = std::ldexp(1.0f, -30);
  const int16_t row[] = {1, 0, 1, 0, 1, 0};
  const int32_t offsets[] = {2, 2, 2};
  std::vector<float> w;
  for (int j = 0; j < 3; ++j) w.insert(w.end(), {1, 0, -1, 0, kept, 0});
  struct Case {
    size_t offsetBytes;
    int32_t width;
    std::vector<float> ring;
  } const cases[] = {
      {0, 2, {0, kept}}, {8, 2, {kept, 0}},    {0, 1, {0}},
      {8, 1, {0}},       {0, 3, {0, kept, 0}}, {8, 3, {kept, 0, 0}},
  };
  for (int k = 0; k < 4; ++k) {
    if (!test::ClassRunsHere(classes[k])) continue;
    for (const Case& c : cases) {
      test::Block<float> weights(w.size(), c.offsetBytes);
      weights.Fill(w);
      std::vector<float> ring(c.width, -1.0f);
      passes[k](row, offsets, weights.data(), ring.data(), c.width);
      EXPECT_EQ(ring, c.ring) << test::ClassName(classes[k]) << " weights +" << c.offsetBytes
                              << " width " << c.width;
    }
  }
}

// The four- and three-channel passes pair the taps ((x-2, x-1), (x, x+1)) first: with
// samples 1 at x-2, x, x+1 and weights 1, -1, 2^-30, the -1 absorbs 2^-30. The generic
// pass, from x+3 down in double, keeps it.
TEST(WeightedFinish, SixTapInterleavedRowsPairTheirTaps) {
  const float tiny = std::ldexp(1.0f, -30);
  const std::vector<float> colW = {1, 0, -1, tiny, 0, 0};
  const std::vector<float> identity6 = {0, 0, 1, 0, 0, 0};
  const int32_t forms[][2] = {{4, 4}, {3, 3}, {4, 3}};
  for (ProcessorClass cls : test::kAllClasses) {
    if (!test::ClassRunsHere(cls)) continue;
    for (const auto& form : forms) {
      std::vector<float> image;
      for (float v : {1.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f}) image.insert(image.end(), form[0], v);
      const auto out = test::RunOnImage<float>(cls, WeightedGroup::SixTapCn, form[0], form[1],
                                               image, 6, 1, {0}, {2}, identity6, colW, -7.0f);
      if (out.empty()) continue;
      for (int32_t c = 0; c < 3; ++c) {
        EXPECT_EQ(out[c], IsVector(cls) ? 0.0f : tiny)
            << test::ClassName(cls) << " channels " << form[0] << " layout " << form[1];
      }
    }
  }
}

}  // namespace
}  // namespace tomelet
