// Sources whose last tap is the last readable sample before a guard page, and
// destinations that end right at one, for every class, group, type and pixel form: a
// read or write past either faults. The results must equal those of the same call on
// ordinary memory.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "tests/resample/weighted/WeightedFixture.h"

namespace tomelet {
namespace {

using test::Block;

template <typename T>
void CheckAtGuardPages(ProcessorClass cls, WeightedGroup group, int32_t channels, int32_t layout,
                       int32_t dstWidth, bool bottomUp) {
  const int taps = WeightedTaps(group);
  const int32_t stride = IsOneChannel(group) ? 1 : channels;
  const int32_t width = dstWidth + 2, height = 4;
  std::mt19937 rng(dstWidth * 7 + taps);
  std::uniform_int_distribution<int> sample(0, 255);
  std::vector<T> image(size_t(width) * height * stride);
  for (auto& v : image) v = static_cast<T>(sample(rng));
  test::TapPaddedSource<T> src(image, width, height, stride, taps / 2 - 1, taps / 2, bottomUp,
                               /*guardEnd=*/true);
  // The last column and row read the last pixel and row, whose padding ends the storage.
  std::vector<int32_t> xs(dstWidth), ys = {0, 1, height - 1};
  for (int32_t j = 0; j < dstWidth; ++j) xs[j] = width - dstWidth + j;
  std::vector<float> rowW(taps * ys.size()), colW(taps * xs.size());
  std::uniform_real_distribution<float> weight(-0.25f, 0.75f);
  for (auto& w : rowW) w = weight(rng);
  for (auto& w : colW) w = weight(rng);
  test::WeightedTables tables = test::MakeWeightedTables(ys, xs, src.step(), stride, rowW, colW);

  // Every destination row is `dstStep` samples apart; the last one ends with its last
  // written sample (a three-of-four pixel without its fourth sample).
  const int32_t dstStep = dstWidth * stride;
  const bool threeOfFour = !IsOneChannel(group) && channels != layout;
  const size_t dstCount = size_t(dstStep) * (ys.size() - 1) + dstStep - (threeOfFour ? 1 : 0);
  Block<T> dst(dstCount, 0, /*guardEnd=*/true);
  std::memset(dst.data(), 0, dstCount * sizeof(T));
  test::Rings rings(size_t(dstWidth) * 4);

  WeightedRowsCall<T> call =
      test::CallOn<T>(src.origin(), src.step(), dst.data(), dstStep, dstWidth,
                      static_cast<int32_t>(ys.size()), tables, rings, channels, layout);
  if (!test::CallManager(cls, group, call)) return;

  // Bottom-up storage holds the same image rows, so the plain run is top-down.
  const std::vector<T> plain =
      test::RunOnImage<T>(cls, group, channels, layout, image, width, height, ys, xs, rowW, colW);
  for (size_t k = 0; k < dstCount; ++k) {
    ASSERT_EQ(dst[k], plain[k]) << "sample " << k;
  }
}

template <typename T>
void CheckType() {
  struct Form {
    WeightedGroup group;
    int32_t channels, layout;
  } const forms[] = {
      {WeightedGroup::FourTapCn, 4, 4}, {WeightedGroup::FourTapCn, 3, 3},
      {WeightedGroup::FourTapCn, 4, 3}, {WeightedGroup::FourTapC1, 1, 1},
      {WeightedGroup::SixTapCn, 4, 4},  {WeightedGroup::SixTapCn, 3, 3},
      {WeightedGroup::SixTapCn, 4, 3},  {WeightedGroup::SixTapC1, 1, 1},
  };
  for (ProcessorClass cls : test::kAllClasses) {
    if (!test::ClassRunsHere(cls)) continue;
    for (const Form& f : forms) {
      for (int32_t dstWidth : {1, 2, 3, 4, 5, 9}) {
        for (bool bottomUp : {false, true}) {
          SCOPED_TRACE(testing::Message()
                       << test::ClassName(cls) << " taps " << WeightedTaps(f.group) << " channels "
                       << f.channels << " layout " << f.layout << " width " << dstWidth
                       << (bottomUp ? " bottom-up" : ""));
          CheckAtGuardPages<T>(cls, f.group, f.channels, f.layout, dstWidth, bottomUp);
          if (testing::Test::HasFailure()) return;
        }
      }
    }
  }
}

TEST(WeightedGuardPages, Unsigned8) { CheckType<uint8_t>(); }
TEST(WeightedGuardPages, Unsigned16) { CheckType<uint16_t>(); }
TEST(WeightedGuardPages, Float32) { CheckType<float>(); }
TEST(WeightedGuardPages, Signed16) { CheckType<int16_t>(); }

}  // namespace
}  // namespace tomelet
