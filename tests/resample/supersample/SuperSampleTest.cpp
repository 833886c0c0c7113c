// Super-sampling kernels and column-sum helpers of the generic class, called directly
// with the arguments the super-sampling driver forms.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <limits>
#include <memory>
#include <vector>

#include "resample/core/RowManagers.h"
#include "resample/supersample/SuperSampleAddRows.h"

namespace tomelet {
namespace {

enum class Layout { C1, C4, C3 };

int Stride(Layout layout, int channels) {
  return layout == Layout::C1 ? 1 : layout == Layout::C4 ? 4 : channels;
}

// The kernel arguments as the driver derives them from a region and two factors.
struct Call {
  int32_t srcColumns, dstWidth, dstHeight, ratioMode, srcRows;
  double xScale, yScale, area;
};

int32_t Extent(int32_t size, double factor) {
  const double s = size * factor + 1e-7;
  const int32_t n = static_cast<int32_t>(s);
  return n >= 1 ? n : (s >= 0.5 ? 1 : 0);
}

Call Derive(int32_t width, int32_t height, double xFactor, double yFactor) {
  Call c{};
  c.dstWidth = Extent(width, xFactor);
  c.dstHeight = Extent(height, yFactor);
  c.xScale = 1.0 / xFactor;
  c.yScale = 1.0 / yFactor;
  c.area = xFactor * yFactor;
  c.srcColumns = std::min<int32_t>(static_cast<int32_t>(c.xScale * (c.dstWidth + 1)) + 1, width);
  c.ratioMode = (c.xScale != std::trunc(c.xScale) ? 2 : 0) + (c.yScale != std::trunc(c.yScale) ? 1 : 0);
  c.srcRows = height;
  return c;
}

// A source region that owns exactly its samples, so a read past it trips ASan.
template <typename T>
struct Image {
  int32_t width, height, stride;
  std::unique_ptr<T[]> data;
  Image(int32_t w, int32_t h, int32_t s) : width(w), height(h), stride(s), data(new T[size_t(w) * h * s]) {}
  T& at(int x, int y, int c) { return data[(size_t(y) * width + x) * stride + c]; }
  int32_t Step() const { return width * stride * static_cast<int32_t>(sizeof(T)); }
};

template <typename T>
ResampleStatus Kernel(Layout layout, const T* src, T* dst, int32_t srcStep, int32_t dstStep,
                      const Call& c, int32_t channels, int32_t ratioMode) {
  if constexpr (std::is_same_v<T, uint8_t>) {
    if (layout == Layout::C1) return SuperSampleRows_8u_C1(src, dst, srcStep, dstStep, c.srcColumns, c.dstWidth, c.dstHeight, c.xScale, c.yScale, c.area, ratioMode, c.srcRows);
    if (layout == Layout::C4) return SuperSampleRows_8u_C4(src, dst, srcStep, dstStep, c.srcColumns, c.dstWidth, c.dstHeight, c.xScale, c.yScale, c.area, ratioMode, c.srcRows);
    return SuperSampleRows_8u_C3(src, dst, srcStep, dstStep, c.srcColumns, c.dstWidth, c.dstHeight, c.xScale, c.yScale, c.area, channels, ratioMode, c.srcRows);
  } else if constexpr (std::is_same_v<T, uint16_t>) {
    if (layout == Layout::C1) return SuperSampleRows_16u_C1(src, dst, srcStep, dstStep, c.srcColumns, c.dstWidth, c.dstHeight, c.xScale, c.yScale, c.area, ratioMode, c.srcRows);
    if (layout == Layout::C4) return SuperSampleRows_16u_C4(src, dst, srcStep, dstStep, c.srcColumns, c.dstWidth, c.dstHeight, c.xScale, c.yScale, c.area, ratioMode, c.srcRows);
    return SuperSampleRows_16u_C3(src, dst, srcStep, dstStep, c.srcColumns, c.dstWidth, c.dstHeight, c.xScale, c.yScale, c.area, channels, ratioMode, c.srcRows);
  } else {
    if (layout == Layout::C1) return SuperSampleRows_32f_C1(src, dst, srcStep, dstStep, c.srcColumns, c.dstWidth, c.dstHeight, c.xScale, c.yScale, c.area, ratioMode, c.srcRows);
    if (layout == Layout::C4) return SuperSampleRows_32f_C4(src, dst, srcStep, dstStep, c.srcColumns, c.dstWidth, c.dstHeight, c.xScale, c.yScale, c.area, ratioMode, c.srcRows);
    return SuperSampleRows_32f_C3(src, dst, srcStep, dstStep, c.srcColumns, c.dstWidth, c.dstHeight, c.xScale, c.yScale, c.area, channels, ratioMode, c.srcRows);
  }
}

// Runs one kernel over a whole image; the destination starts filled with `fill`.
template <typename T>
std::vector<T> Reduce(Layout layout, Image<T>& img, double xFactor, double yFactor,
                      T fill, Call* used = nullptr, ResampleStatus* status = nullptr) {
  const int32_t channels = img.stride;
  const Call c = Derive(img.width, img.height, xFactor, yFactor);
  if (used) *used = c;
  std::vector<T> dst(size_t(c.dstWidth) * c.dstHeight * img.stride, fill);
  const ResampleStatus s =
      Kernel<T>(layout, img.data.get(), dst.data(), img.Step(),
                c.dstWidth * img.stride * static_cast<int32_t>(sizeof(T)), c, channels, c.ratioMode);
  if (status) *status = s;
  EXPECT_EQ(s, ResampleStatus::Ok);
  return dst;
}

// ---- Uniform sources ------------------------------------------------------------------

struct UniformCase {
  int32_t width, height;
  double xFactor, yFactor;
};

const UniformCase kUniformCases[] = {
    {64, 48, 0.5, 0.5},              // mode 0
    {64, 48, 0.25, 0.5},             // mode 0, area 0.125
    {60, 50, 0.5, 0.4},              // mode 1
    {60, 50, 0.4, 0.5},              // mode 2
    {1000, 40, 0.4, 0.4},            // mode 3, 1003 columns cut to 1000
    {98, 147, 1.0 / 49, 1.0 / 49},   // scales 49.000000000000007
    {49, 49, 1.0 / 49, 1.0 / 49},    // one pixel from exactly the region
    {186, 279, 1.0 / 93, 1.0 / 93},  // scales 92.999999999999986
    {37, 23, 0.3, 0.7},
    {31, 17, 1.0, 1.0},              // factors 1: a copy
};

template <typename T>
void ExpectUniform(T value) {
  for (const UniformCase& u : kUniformCases) {
    for (Layout layout : {Layout::C1, Layout::C4, Layout::C3}) {
      for (int channels : {3, 4}) {
        if (layout != Layout::C3 && channels == 3) continue;
        const int stride = Stride(layout, channels);
        Image<T> img(u.width, u.height, stride);
        for (size_t i = 0; i < size_t(u.width) * u.height * stride; ++i) img.data[i] = value;
        Call c;
        const auto dst = Reduce<T>(layout, img, u.xFactor, u.yFactor, T(7), &c);
        for (size_t i = 0; i < dst.size(); ++i) {
          const bool kept = layout == Layout::C3 && channels == 4 && i % 4 == 3;
          ASSERT_EQ(dst[i], kept ? T(7) : value)
              << u.width << "x" << u.height << " mode " << c.ratioMode << " layout "
              << int(layout) << " stride " << stride << " sample " << i;
        }
      }
    }
  }
}

TEST(SuperSample, UniformSourceStaysUniformInEveryModeAndLayout) {
  for (uint8_t v : {uint8_t(0), uint8_t(1), uint8_t(128), uint8_t(254), uint8_t(255)}) ExpectUniform<uint8_t>(v);
  for (uint16_t v : {uint16_t(0), uint16_t(300), uint16_t(65534), uint16_t(65535)}) ExpectUniform<uint16_t>(v);
  for (float v : {0.0f, 0.5f, 200.0f}) ExpectUniform<float>(v);
}

TEST(SuperSample, DerivedModesAreTheOnesTheCasesName) {
  EXPECT_EQ(Derive(98, 147, 1.0 / 49, 1.0 / 49).xScale, 49.000000000000007);
  EXPECT_EQ(Derive(186, 186, 1.0 / 93, 1.0 / 93).yScale, 92.999999999999986);
  EXPECT_EQ(Derive(98, 147, 1.0 / 49, 1.0 / 49).ratioMode, 3);
  EXPECT_EQ(Derive(1000, 800, 0.4, 0.4).srcColumns, 1000);
}

// ---- Footprints ------------------------------------------------------------------------

TEST(SuperSample, NinetyThreeToOneSplitsAtColumnAndRow93) {
  // Left and top halves 0, the rest 255: column 92 and row 92 go (almost) wholly to
  // destination pixel 0, the shared column 93 adds nothing to it.
  Image<uint8_t> img(186, 186, 1);
  for (int y = 0; y < 186; ++y) {
    for (int x = 0; x < 186; ++x) img.at(x, y, 0) = (x >= 93 && y >= 93) ? 255 : 0;
  }
  Call c;
  const auto dst = Reduce<uint8_t>(Layout::C1, img, 1.0 / 93, 1.0 / 93, 7, &c);
  ASSERT_EQ(c.dstWidth, 2);
  ASSERT_EQ(c.ratioMode, 3);
  EXPECT_EQ(dst, (std::vector<uint8_t>{0, 0, 0, 255}));
}

TEST(SuperSample, FractionalColumnsShareTheBoundaryColumn) {
  // xScale 2.5: outputs slot 0 + slot 1 + 0.5 slot 2, then 0.5 slot 2 + slots 3 and 4.
  Image<float> img(5, 1, 1);
  for (int x = 0; x < 5; ++x) img.at(x, 0, 0) = float(x + 1);
  Call c{5, 2, 1, 2, 1, 2.5, 1.0, 0.4};
  std::vector<float> dst(2, -1);
  ASSERT_EQ(Kernel<float>(Layout::C1, img.data.get(), dst.data(), 20, 8, c, 1, 2), ResampleStatus::Ok);
  EXPECT_EQ(dst[0], static_cast<float>(4.5 * 0.4));
  EXPECT_EQ(dst[1], static_cast<float>(10.5 * 0.4));
}

TEST(SuperSample, FractionalRowsShareTheBoundaryRow) {
  // yScale 2.5 over rows 0, 10, 20, ...: row 0 takes rows 0, 1 and half of row 2.
  Image<float> img(1, 10, 1);
  for (int y = 0; y < 10; ++y) img.at(0, y, 0) = float(10 * y);
  Call c{1, 1, 4, 1, 10, 1.0, 2.5, 0.4};
  std::vector<float> dst(4, -1);
  ASSERT_EQ(Kernel<float>(Layout::C1, img.data.get(), dst.data(), 4, 4, c, 1, 1), ResampleStatus::Ok);
  EXPECT_EQ(dst[0], static_cast<float>((0 + 10 + 0.5 * 20) * 0.4));
  EXPECT_EQ(dst[1], static_cast<float>((0.5 * 20 + 30 + 40) * 0.4));
  EXPECT_EQ(dst[2], static_cast<float>((1.0 * 50 + 60 + 0.5 * 70) * 0.4));
  EXPECT_EQ(dst[3], static_cast<float>((0.5 * 70 + 80 + 90) * 0.4));
}

TEST(SuperSample, NegligibleTrailingRowIsNotRead) {
  // Rows of weight 1e-7 or less are skipped, so a NaN there changes nothing; the same
  // walk with a larger trailing weight reaches it.
  Image<float> img(1, 4, 1);
  const float values[4] = {1, 2, 3, std::numeric_limits<float>::quiet_NaN()};
  for (int y = 0; y < 4; ++y) img.at(0, y, 0) = values[y];
  // Row 0: rows 0, then 0.5 x row 1; row 1: 0.5 x row 1, row 2, trailing 0.
  Call c{1, 1, 2, 1, 4, 1.0, 1.5, 1.0 / 1.5};
  std::vector<float> dst(2, -1);
  Kernel<float>(Layout::C1, img.data.get(), dst.data(), 4, 4, c, 1, 1);
  EXPECT_EQ(dst[1], static_cast<float>((0.5 * 2 + 3) * (1.0 / 1.5)));
}

// ---- Integer outputs: rounding, saturation, no wrap --------------------------------------

std::vector<uint16_t> Reduce16(int32_t w, int32_t h, uint16_t value, Call c, int ratioMode) {
  Image<uint16_t> img(w, h, 1);
  for (size_t i = 0; i < size_t(w) * h; ++i) img.data[i] = value;
  std::vector<uint16_t> dst(size_t(c.dstWidth) * c.dstHeight, 7);
  EXPECT_EQ(Kernel<uint16_t>(Layout::C1, img.data.get(), dst.data(), img.Step(),
                             c.dstWidth * 2, c, 1, ratioMode),
            ResampleStatus::Ok);
  return dst;
}

TEST(SuperSample, SixteenBitRoundsHalfUp) {
  Image<uint16_t> img(2, 2, 1);
  const uint16_t a[4] = {1, 2, 3, 4}, b[4] = {1, 2, 3, 3};
  for (const auto* block : {a, b}) {
    for (int i = 0; i < 4; ++i) img.data[i] = block[i];
    const auto dst = Reduce<uint16_t>(Layout::C1, img, 0.5, 0.5, 0);
    EXPECT_EQ(dst[0], block == a ? 3 : 2);
  }
}

TEST(SuperSample, FullScaleSixteenBitStaysFullScale) {
  // Float roundings lift these sums to 65536 before the conversion; the output
  // saturates instead of keeping the low 16 bits (which would be 0).
  EXPECT_EQ(Reduce16(3, 512, 65535, {3, 2, 1, 2, 512, 1.5, 512.0, 1.0 / 768}, 2),
            (std::vector<uint16_t>{65535, 65535}));
  EXPECT_EQ(Reduce16(3, 257, 65535, {3, 2, 1, 2, 257, 1.5, 257.0, 1.0 / (1.5 * 257)}, 2),
            (std::vector<uint16_t>{65535, 65535}));
  EXPECT_EQ(Reduce16(1, 601, 65535, {1, 1, 1, 1, 601, 1.0, 600.5, 1.0 / 600.5}, 1),
            (std::vector<uint16_t>{65535}));
  EXPECT_EQ(Reduce16(4, 2048, 65535, {4, 2, 1, 0, 2048, 2.0, 2048.0, 1.0 / 4096}, 0),
            (std::vector<uint16_t>{65535, 65535}));
}

TEST(SuperSample, WholeBlockSumsDoNotWrap) {
  // 32769 x 2 samples of 65535 sum to 4,295,032,830, past 2^32.
  EXPECT_EQ(Reduce16(32769, 2, 65535, {32769, 1, 1, 0, 2, 32769.0, 2.0, 1.0 / 65538}, 0),
            (std::vector<uint16_t>{65535}));
  // 65538 rows of one column: the column sum itself passes 2^32.
  EXPECT_EQ(Reduce16(1, 65538, 65535, {1, 1, 1, 0, 65538, 1.0, 65538.0, 1.0 / 65538}, 0),
            (std::vector<uint16_t>{65535}));
  // An 8192 x 8192 page of 255 into one pixel (every row the same memory row).
  std::vector<uint8_t> row(8192, 255);
  uint8_t out = 0;
  const double f = 1.0 / 8192;
  EXPECT_EQ(SuperSampleRows_8u_C1(row.data(), &out, 0, 1, 8192, 1, 1, 8192.0, 8192.0, f * f, 0, 8192),
            ResampleStatus::Ok);
  EXPECT_EQ(out, 255);
}

TEST(SuperSample, EightBitModeZeroOfFullWhite) {
  Image<uint8_t> img(4, 4, 3);
  for (int i = 0; i < 48; ++i) img.data[i] = 255;
  const auto dst = Reduce<uint8_t>(Layout::C3, img, 0.5, 0.5, 0);
  EXPECT_EQ(dst, std::vector<uint8_t>(12, 255));
}

// Whole 2 x 2 and 4 x 4 blocks of 8-bit RGB equal Pillow's Image.reduce(2) and
// reduce(4) byte for byte (fixtures made by tests/data/resample/make_reduce_fixtures.py).
Image<uint8_t> ReadPpm(const std::string& name) {
  std::ifstream in(std::string(TOMELET_TEST_DATA) + "/resample/" + name, std::ios::binary);
  std::string magic;
  int w = 0, h = 0, maxval = 0;
  in >> magic >> w >> h >> maxval;
  in.get();
  EXPECT_EQ(magic, "P6");
  EXPECT_EQ(maxval, 255);
  Image<uint8_t> img(w, h, 3);
  in.read(reinterpret_cast<char*>(img.data.get()), std::streamsize(w) * h * 3);
  EXPECT_TRUE(in.good()) << name;
  return img;
}

TEST(SuperSample, WholeBlocksMatchPillowReduce) {
  Image<uint8_t> src = ReadPpm("reduce_src.ppm");
  for (int by : {2, 4}) {
    Image<uint8_t> want = ReadPpm("reduce_by" + std::to_string(by) + ".ppm");
    Call c;
    const auto got = Reduce<uint8_t>(Layout::C3, src, 1.0 / by, 1.0 / by, 0, &c);
    ASSERT_EQ(c.ratioMode, 0);
    ASSERT_EQ(c.dstWidth, want.width);
    ASSERT_EQ(c.dstHeight, want.height);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), want.data.get())) << "reduce(" << by << ")";
  }
}

// ---- Float samples -------------------------------------------------------------------------

float ReduceBlock32f(std::vector<float> block, int32_t n) {
  Image<float> img(n, n, 1);
  for (int i = 0; i < n * n; ++i) img.data[i] = block[i % block.size()];
  return Reduce<float>(Layout::C1, img, 1.0 / n, 1.0 / n, -1.0f)[0];
}

TEST(SuperSample, FloatBlocks) {
  EXPECT_EQ(ReduceBlock32f({1, 2, 3, 4}, 2), 2.5f);
  EXPECT_EQ(ReduceBlock32f({-1, -2, -3, -4}, 2), -2.5f);
  EXPECT_EQ(ReduceBlock32f({0.001f}, 3), std::nextafter(0.001f, 0.0f));
  EXPECT_EQ(ReduceBlock32f({3e38f}, 2), std::numeric_limits<float>::infinity());
  const float denorm = std::numeric_limits<float>::denorm_min();
  EXPECT_EQ(ReduceBlock32f({denorm}, 2), denorm);
  const float inf = std::numeric_limits<float>::infinity();
  EXPECT_TRUE(std::isnan(ReduceBlock32f({inf, -inf, 1, 1}, 2)));
  EXPECT_EQ(ReduceBlock32f({inf, 1, 1, 1}, 2), inf);
  const float negZero = ReduceBlock32f({-0.0f}, 2);
  EXPECT_EQ(negZero, 0.0f);
  EXPECT_FALSE(std::signbit(negZero));
}

TEST(SuperSample, FloatNaNStaysInItsBlockAndChannel) {
  Image<float> img(4, 4, 4);
  for (int i = 0; i < 64; ++i) img.data[i] = 1.0f;
  img.at(2, 1, 1) = std::numeric_limits<float>::quiet_NaN();
  const auto dst = Reduce<float>(Layout::C4, img, 0.5, 0.5, -1.0f);
  for (size_t i = 0; i < dst.size(); ++i) {
    EXPECT_EQ(std::isnan(dst[i]), i == 4 + 1) << i;
  }
  // A NaN in the unread fourth sample of C3 pixels changes nothing.
  Image<float> four(4, 4, 4);
  for (int i = 0; i < 64; ++i) four.data[i] = (i % 4 == 3) ? std::numeric_limits<float>::quiet_NaN() : 2.0f;
  const auto c3 = Reduce<float>(Layout::C3, four, 0.5, 0.5, -1.0f);
  for (size_t i = 0; i < c3.size(); ++i) EXPECT_EQ(c3[i], i % 4 == 3 ? -1.0f : 2.0f) << i;
}

// ---- Contract edges ------------------------------------------------------------------------

TEST(SuperSample, BadModeEmptySizesAndNoColumns) {
  Image<uint8_t> img(4, 4, 4);
  for (int i = 0; i < 64; ++i) img.data[i] = 9;
  std::vector<uint8_t> dst(16, 7);
  Call c = Derive(4, 4, 0.5, 0.5);
  EXPECT_EQ(Kernel<uint8_t>(Layout::C4, img.data.get(), dst.data(), 16, 8, c, 4, 4), ResampleStatus::Ok);
  EXPECT_EQ(dst, std::vector<uint8_t>(16, 7));
  Call none = c;
  none.srcColumns = 0;
  EXPECT_EQ(Kernel<uint8_t>(Layout::C4, img.data.get(), dst.data(), 16, 8, none, 4, 0), ResampleStatus::NoMemory);
  Call flat = c;
  flat.dstHeight = 0;
  EXPECT_EQ(Kernel<uint8_t>(Layout::C4, img.data.get(), dst.data(), 16, 8, flat, 4, 0), ResampleStatus::Ok);
  flat = c;
  flat.dstWidth = 0;
  EXPECT_EQ(Kernel<uint8_t>(Layout::C4, img.data.get(), dst.data(), 16, 8, flat, 4, 3), ResampleStatus::Ok);
  // A C3 pixel stride that cannot hold three samples is refused before anything is read.
  for (int32_t channels : {-1, 0, 2, 5}) {
    EXPECT_EQ(Kernel<uint8_t>(Layout::C3, img.data.get(), dst.data(), 16, 8, c, channels, 0),
              ResampleStatus::BadSize);
  }
  EXPECT_EQ(dst, std::vector<uint8_t>(16, 7));
}

TEST(SuperSample, NoReadPastTheRegion) {
  // Exactly-sized heap images: ASan reports any read past the last row or column.
  // 49 rows into one at scale 49.000000000000007 (a trailing row of weight 7e-15);
  // a destination raised to one pixel (3 x 0.2 = 0.6), in every mode.
  for (Layout layout : {Layout::C1, Layout::C4, Layout::C3}) {
    const int stride = Stride(layout, 3);
    Image<uint8_t> tall(49, 49, stride);
    for (size_t i = 0; i < size_t(49) * 49 * stride; ++i) tall.data[i] = 200;
    const auto one = Reduce<uint8_t>(layout, tall, 1.0 / 49, 1.0 / 49, 0);
    EXPECT_EQ(one, std::vector<uint8_t>(stride, 200));
    for (double f : {0.2, 0.21, 0.23}) {
      Image<uint8_t> small(3, 3, stride);
      for (size_t i = 0; i < size_t(9) * stride; ++i) small.data[i] = 100;
      Call c;
      Reduce<uint8_t>(layout, small, f, f, 0, &c);
      EXPECT_EQ(c.dstWidth, 1);
    }
  }
}

// ---- Column-sum helpers --------------------------------------------------------------------

TEST(SuperSampleAddRows, SumsBandsAndLeavesUncoveredEntries) {
  std::vector<uint8_t> rows(3 * 4, 255);
  std::vector<uint32_t> acc(4, 0);
  SuperSampleAddRows_8u_C1(rows.data(), 4, 4, 3, acc.data());
  EXPECT_EQ(acc, (std::vector<uint32_t>{765, 765, 765, 765}));
  SuperSampleAddRows_8u_C1(rows.data(), 4, 0, 3, acc.data());
  EXPECT_EQ(acc, (std::vector<uint32_t>{765, 765, 765, 765}));

  // C3 at a stride of 4: the fourth entry keeps its value whatever the fourth sample is.
  std::vector<uint16_t> px = {1, 2, 3, 60000, 4, 5, 6, 60000};
  std::vector<uint32_t> acc3(8, 0);
  SuperSampleAddRows_16u_C3(px.data(), 16, 2, 1, acc3.data(), 4);
  EXPECT_EQ(acc3, (std::vector<uint32_t>{1, 2, 3, 0, 4, 5, 6, 0}));

  // 16-bit sums wrap modulo 2^32 in the helper (65538 rows of 65535 give 65534).
  std::vector<uint16_t> one(1, 65535);
  std::vector<uint32_t> acc16(1, 0);
  SuperSampleAddRows_16u_C1(one.data(), 0, 1, 65538, acc16.data());
  EXPECT_EQ(acc16[0], 65534u);

  // Float rows round after every row: 1 + 2^-24 + 2^-24 stays 1; -0 becomes +0.
  const float half = std::ldexp(1.0f, -24);
  std::vector<float> f = {1.0f, -0.0f, half, -0.0f, half, -0.0f};
  std::vector<float> accf(2, 0.0f);
  SuperSampleAddRows_32f_C1(f.data(), 8, 2, 3, accf.data());
  EXPECT_EQ(accf[0], 1.0f);
  EXPECT_FALSE(std::signbit(accf[1]));
}

}  // namespace
}  // namespace tomelet
