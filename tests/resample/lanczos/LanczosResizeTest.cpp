// Lanczos requests end to end through the public entry points.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "resample/core/Resample.h"

namespace tomelet {
namespace {

constexpr int32_t kLanczos = 16;

// Pixels in a heap block of exactly their size, so ASan sees any read past the image.
struct Page {
  int32_t width, height, channels;
  std::unique_ptr<uint8_t[]> px;
  Page(int32_t w, int32_t h, int32_t c) : width(w), height(h), channels(c), px(new uint8_t[size_t(w) * h * c]) {}
  int32_t Step() const { return width * channels; }
  size_t Size() const { return size_t(width) * height * channels; }
};

ResampleStatus Resize(const Page& src, ResampleRect roi, Page& dst, double fx, double fy,
                      int32_t interpolation) {
  auto fn = src.channels == 3 ? ResizeRgb8 : ResizeRgba8;
  return fn(src.px.get(), {src.width, src.height}, src.Step(), roi, dst.px.get(), dst.Step(),
            {dst.width, dst.height}, fx, fy, interpolation);
}

TEST(LanczosResize, UniformPageStaysUniform) {
  struct Case {
    int32_t w, h;
    double fx, fy;
  } cases[] = {{40, 30, 2.5, 1.7}, {97, 61, 0.7, 0.55}, {8, 8, 3.0, 0.6}, {120, 9, 0.51, 2.0}};
  for (int channels : {3, 4}) {
    for (const Case& c : cases) {
      for (uint8_t v : {uint8_t(0), uint8_t(77), uint8_t(255)}) {
        Page src(c.w, c.h, channels);
        std::fill_n(src.px.get(), src.Size(), v);
        Page dst(int32_t(c.w * c.fx + 1e-7), int32_t(c.h * c.fy + 1e-7), channels);
        std::fill_n(dst.px.get(), dst.Size(), uint8_t(3));
        ASSERT_EQ(Resize(src, {0, 0, c.w, c.h}, dst, c.fx, c.fy, kLanczos), ResampleStatus::Ok);
        for (size_t i = 0; i < dst.Size(); ++i) ASSERT_EQ(dst.px[i], v) << c.w << "x" << c.h << " " << i;
      }
    }
  }
}

TEST(LanczosResize, RegionsAtTheImageEdgesReadOnlyTheImage) {
  // Regions down to one pixel in every corner of an 8 x 8 page, enlarged and reduced:
  // taps past the image replicate its edge, nothing outside it is read.
  for (int channels : {3, 4}) {
    Page src(8, 8, channels);
    for (size_t i = 0; i < src.Size(); ++i) src.px[i] = uint8_t(i * 37);
    const ResampleRect rois[] = {{0, 0, 1, 1}, {7, 7, 1, 1}, {7, 0, 1, 8}, {0, 7, 8, 1},
                                 {6, 6, 2, 2}, {0, 0, 8, 8}, {3, 2, 5, 6}, {1, 1, 9, 9}};
    for (const ResampleRect& roi : rois) {
      for (double f : {0.6, 1.0, 3.0}) {
        Page dst(24, 24, channels);
        ASSERT_EQ(Resize(src, roi, dst, f, f, kLanczos), ResampleStatus::Ok)
            << roi.x << "," << roi.y << " " << f;
      }
    }
  }
}

TEST(LanczosResize, CentreSamplesOfAnIdentityResizeAreExact) {
  // Factor 1 puts every destination pixel on a source pixel (fraction 0): a copy.
  Page src(23, 17, 3);
  for (size_t i = 0; i < src.Size(); ++i) src.px[i] = uint8_t((i * 2654435761u) >> 24);
  Page dst(23, 17, 3);
  ASSERT_EQ(Resize(src, {0, 0, 23, 17}, dst, 1.0, 1.0, kLanczos), ResampleStatus::Ok);
  EXPECT_TRUE(std::equal(dst.px.get(), dst.px.get() + dst.Size(), src.px.get()));
}

TEST(LanczosResize, FourChannelsFilterAlpha) {
  // The RGBA entry point resamples all four samples; a uniform alpha stays uniform.
  Page src(16, 16, 4);
  for (size_t i = 0; i < src.Size(); ++i) src.px[i] = i % 4 == 3 ? 200 : uint8_t(i);
  Page dst(24, 24, 4);
  ASSERT_EQ(Resize(src, {0, 0, 16, 16}, dst, 1.5, 1.5, kLanczos), ResampleStatus::Ok);
  for (size_t i = 3; i < dst.Size(); i += 4) ASSERT_EQ(dst.px[i], 200) << i;
}

}  // namespace
}  // namespace tomelet
