// Super-sampling requests end to end through the public entry points.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "resample/core/Resample.h"
#include "tests/resample/supersample/ProcessorClasses.h"
#include "tests/support/Tools.h"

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

Page ReadPpmFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int w = 0, h = 0, maxval = 0;
  in >> magic >> w >> h >> maxval;
  in.get();
  Page page(w, h, 3);
  in.read(reinterpret_cast<char*>(page.px.get()), std::streamsize(page.Size()));
  EXPECT_TRUE(in.good() && magic == "P6" && maxval == 255) << path;
  return page;
}

Page ReadPpm(const std::string& name) {
  return ReadPpmFile(std::string(TOMELET_TEST_DATA) + "/resample/" + name);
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

bool Runs(int cls) { return test::ProcessorRunsClass(cls); }

// ImageMagick's built-in picture, stored as JPEG and decoded again: a real page, without
// and with alpha. Empty when the picture could not be made.
std::vector<Page> RealPages() {
  std::vector<Page> pages;
  char dir[] = "/tmp/tomelet-page-XXXXXX";
  if (mkdtemp(dir) == nullptr) return pages;
  const std::string d = dir;
  const std::string cmd = "convert logo: -quality 85 '" + d + "/page.jpg' && convert '" + d +
                          "/page.jpg' '" + d + "/page.ppm'";
  if (std::system(cmd.c_str()) == 0) {
    Page rgb = ReadPpmFile(d + "/page.ppm");
    // The same page with an alpha channel that varies across it.
    Page rgba(rgb.width, rgb.height, 4);
    for (size_t p = 0; p < size_t(rgb.width) * rgb.height; ++p) {
      std::copy_n(&rgb.px[p * 3], 3, &rgba.px[p * 4]);
      rgba.px[p * 4 + 3] = uint8_t((p * 7) % 251);
    }
    pages.push_back(std::move(rgb));
    pages.push_back(std::move(rgba));
  }
  std::filesystem::remove_all(d);
  return pages;
}

TEST(SuperSampleResize, EveryClassReducesARealPageLikeClassZero) {
  TOMELET_REQUIRE_TOOLS("convert");
  const std::vector<Page> pages = RealPages();
  ASSERT_EQ(pages.size(), 2u);
  // Whole blocks (mode 0), fractional columns, rows or both.
  const double factors[][2] = {{0.25, 0.5}, {0.4, 0.5}, {0.5, 0.37}, {0.37, 0.29}, {0.13, 0.11}};
  for (const Page& src : pages) {
    for (const auto& f : factors) {
      const int32_t w = int32_t(src.width * f[0] + 1e-7), h = int32_t(src.height * f[1] + 1e-7);
      std::vector<Page> out;
      for (int cls = 0; cls < kProcessorClassCount; ++cls) {
        out.emplace_back(w, h, src.channels);
        Page& dst = out.back();
        std::fill_n(dst.px.get(), dst.Size(), uint8_t(3));
        if (!Runs(cls)) continue;
        const ResizeFn fn = (src.channels == 3 ? ResizeRgb8Dispatch : ResizeRgba8Dispatch)[cls];
        ASSERT_NE(fn, nullptr) << cls;
        ASSERT_EQ(fn(src.px.get(), {src.width, src.height}, src.Step(), {0, 0, src.width, src.height},
                     dst.px.get(), dst.Step(), {w, h}, f[0], f[1], kSuperSample),
                  ResampleStatus::Ok)
            << "class " << cls;
      }
      const bool wholeBlocks = f[0] == 0.25 && f[1] == 0.5;
      for (int cls = 1; cls < kProcessorClassCount; ++cls) {
        if (!Runs(cls)) continue;
        if (cls > 3 && Runs(3)) {
          EXPECT_TRUE(std::equal(out[cls].px.get(), out[cls].px.get() + out[cls].Size(), out[3].px.get()))
              << "class " << cls << " against class 3";
        }
        int worst = 0;
        for (size_t i = 0; i < out[0].Size(); ++i) {
          worst = std::max(worst, std::abs(int(out[cls].px[i]) - int(out[0].px[i])));
        }
        // Classes 1 and 0 compute alike, and so do all on whole blocks; elsewhere the float
        // sums of classes 2 to 5 may move a sample by one.
        EXPECT_LE(worst, cls == 1 || wholeBlocks ? 0 : 1)
            << "class " << cls << " channels " << src.channels << " factors " << f[0] << " x " << f[1];
      }
    }
  }
}

}  // namespace
}  // namespace tomelet
