// Super-sampling requests end to end through the public entry points.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "resample/core/Resample.h"

namespace tomelet {
namespace {

constexpr int32_t kSuperSample = 8;

struct Page {
  int32_t width, height, channels;
  std::unique_ptr<uint8_t[]> px;  // exactly the page: ASan sees any read past it
  Page(int32_t w, int32_t h, int32_t c) : width(w), height(h), channels(c), px(new uint8_t[size_t(w) * h * c]) {}
  int32_t Step() const { return width * channels; }
  size_t Size() const { return size_t(width) * height * channels; }
};

ResampleStatus Reduce(const Page& src, ResampleRect roi, Page& dst, double fx, double fy) {
  auto fn = src.channels == 3 ? ResizeRgb8 : ResizeRgba8;
  return fn(src.px.get(), {src.width, src.height}, src.Step(), roi, dst.px.get(), dst.Step(),
            {dst.width, dst.height}, fx, fy, kSuperSample);
}

Page ReadPpm(const std::string& name) {
  std::ifstream in(std::string(TOMELET_TEST_DATA) + "/resample/" + name, std::ios::binary);
  std::string magic;
  int w = 0, h = 0, maxval = 0;
  in >> magic >> w >> h >> maxval;
  in.get();
  Page page(w, h, 3);
  in.read(reinterpret_cast<char*>(page.px.get()), std::streamsize(page.Size()));
  EXPECT_TRUE(in.good() && magic == "P6" && maxval == 255) << name;
  return page;
}

TEST(SuperSampleResize, HalvesAndQuartersEqualPillowReduce) {
  // Fixtures: tests/data/resample/make_reduce_fixtures.py (Pillow's Image.reduce).
  const Page src = ReadPpm("reduce_src.ppm");
  for (int by : {2, 4}) {
    const Page want = ReadPpm("reduce_by" + std::to_string(by) + ".ppm");
    Page got(want.width, want.height, 3);
    ASSERT_EQ(Reduce(src, {0, 0, src.width, src.height}, got, 1.0 / by, 1.0 / by),
              ResampleStatus::Ok);
    EXPECT_TRUE(std::equal(got.px.get(), got.px.get() + got.Size(), want.px.get()))
        << "reduce(" << by << ")";
  }
}

TEST(SuperSampleResize, UniformPageStaysUniformAtAnyReduction) {
  const double factors[][2] = {{0.5, 0.5}, {0.25, 0.125}, {0.4, 0.5}, {0.5, 0.4},
                               {0.37, 0.29}, {1.0 / 49, 1.0 / 49}, {1.0 / 93, 1.0 / 93},
                               {1.0 / 3, 1.0 / 7}};
  for (int channels : {3, 4}) {
    for (const auto& f : factors) {
      for (uint8_t v : {uint8_t(0), uint8_t(1), uint8_t(254), uint8_t(255)}) {
        Page src(196, 279, channels);
        std::fill_n(src.px.get(), src.Size(), v);
        Page dst(int32_t(196 * f[0] + 1e-7), int32_t(279 * f[1] + 1e-7), channels);
        ASSERT_EQ(Reduce(src, {0, 0, 196, 279}, dst, f[0], f[1]), ResampleStatus::Ok);
        for (size_t i = 0; i < dst.Size(); ++i) {
          ASSERT_EQ(dst.px[i], v) << f[0] << " x " << f[1] << " sample " << i;
        }
      }
    }
  }
}

TEST(SuperSampleResize, OneRowDestinationAtAnInexactScaleStaysInThePage) {
  // 49 rows at 1/49 (scale 49.000000000000007) give one destination row whose trailing
  // row of weight 7e-15 would be row 49, past the page; so would the raised-to-one
  // destinations of regions that reach the page's bottom and right edges.
  for (int channels : {3, 4}) {
    Page src(147, 49, channels);
    std::fill_n(src.px.get(), src.Size(), uint8_t(90));
    Page dst(3, 1, channels);
    ASSERT_EQ(Reduce(src, {0, 0, 147, 49}, dst, 1.0 / 49, 1.0 / 49), ResampleStatus::Ok);
    for (size_t i = 0; i < dst.Size(); ++i) EXPECT_EQ(dst.px[i], 90);
    Page one(1, 1, channels);
    ASSERT_EQ(Reduce(src, {144, 46, 3, 3}, one, 0.2, 0.2), ResampleStatus::Ok);
    ASSERT_EQ(Reduce(src, {140, 40, 20, 20}, one, 0.11, 0.13), ResampleStatus::Ok);
  }
}

TEST(SuperSampleResize, HugeBlockDoesNotWrap) {
  // An 8192 x 8192 white page into one pixel sums 255 x 2^26 per sample, past 2^32.
  // Every row is the same memory row (step 0), so the page costs one row.
  for (int channels : {3, 4}) {
    Page row(8192, 1, channels);
    std::fill_n(row.px.get(), row.Size(), uint8_t(255));
    uint8_t one[4] = {};
    auto fn = channels == 3 ? ResizeRgb8 : ResizeRgba8;
    ASSERT_EQ(fn(row.px.get(), {8192, 8192}, 0, {0, 0, 8192, 8192}, one, channels, {1, 1},
                 1.0 / 8192, 1.0 / 8192, kSuperSample),
              ResampleStatus::Ok);
    for (int c = 0; c < channels; ++c) EXPECT_EQ(one[c], 255);
  }
}

}  // namespace
}  // namespace tomelet
