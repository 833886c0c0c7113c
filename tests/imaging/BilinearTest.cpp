#include <gtest/gtest.h>

#include <cstring>

#include "imaging/PicloBilinear.h"
#include "imaging/PicloImage.h"
#include "tests/imaging/ImagingTestUtil.h"

namespace {

TEST(Bilinear, TwoByTwoToFourByFour) {
  CPicloImage src, dst;
  ASSERT_TRUE(src.Create(2, 2, 24, 0, nullptr));
  src.SetPixel(1, 0, 0xFFFFFF);
  src.SetPixel(0, 1, 0xFFFFFF);
  ASSERT_TRUE(dst.Create(4, 4, 24, 0, nullptr));
  ASSERT_TRUE(PicloResizeBilinear(src, dst));
  // Step 65536 (a quarter): every weight is a multiple of 512, so the results are exact.
  const uint8_t expect[4][4] = {{0, 63, 127, 191}, {63, 95, 127, 159}, {127, 127, 127, 127}, {191, 159, 127, 95}};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(dst.GetPixelAddress(x, y)[0], expect[y][x]) << x << "," << y;
}

TEST(Bilinear, UniformGreyStaysWithinOne) {
  CPicloImage src, dst;
  ASSERT_TRUE(src.Create(7, 5, 24, 0, nullptr));
  src.Fill(0x808080);
  ASSERT_TRUE(dst.Create(23, 11, 24, 0, nullptr));
  dst.Fill(0x000001);
  ASSERT_TRUE(PicloResizeBilinear(src, dst));
  for (int y = 0; y < 11; ++y)
    for (int x = 0; x < 23; ++x)
      for (int c = 0; c < 3; ++c) {
        int v = dst.GetPixelAddress(x, y)[c];
        ASSERT_TRUE(v == 128 || v == 127) << x << "," << y;
      }
  EXPECT_EQ(dst.GetPixelAddress(0, 0)[0], 128);  // both fractions 0
}

TEST(Bilinear, EnlargeAndReduceWriteEveryPixel) {
  CPicloImage src, up, down;
  tomelet::test::MakeTestPicture(&src, 100, 100);
  for (int pass = 0; pass < 2; ++pass) {
    CPicloImage& dst = pass == 0 ? up : down;
    ASSERT_TRUE(dst.Create(pass == 0 ? 250 : 40, pass == 0 ? 250 : 40, 24, 0, nullptr));
    std::memset(dst.pBits, 0, size_t(dst.nPitch) * dst.nHeight);
    CPicloImage white;
    white.Create(dst.nWidth, dst.nHeight, 24, 0, nullptr);
    white.Fill(0xFFFFFF);
    // A pixel the scaler skipped would read 0 in one run and 255 in the other.
    ASSERT_TRUE(PicloResizeBilinear(src, dst));
    ASSERT_TRUE(PicloResizeBilinear(src, white));
    EXPECT_TRUE(tomelet::test::SamePixels(dst, white)) << pass;
  }
}

TEST(Bilinear, OnePixelWideOrHighSourcesAreStretched) {
  // A column, a row and a single pixel: along a side of one pixel every destination
  // pixel repeats it; along the other side the usual weights apply (a step of a
  // quarter gives exact results).
  CPicloImage column, row, dot, out;
  ASSERT_TRUE(column.Create(1, 2, 24, 0, nullptr));
  column.SetPixel(0, 1, 0xFFFFFF);
  ASSERT_TRUE(out.Create(3, 4, 24, 0, nullptr));
  ASSERT_TRUE(PicloResizeBilinear(column, out));
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(out.GetPixelAddress(x, y)[1], 255 * y / 4) << x << "," << y;

  ASSERT_TRUE(row.Create(2, 1, 24, 0, nullptr));
  row.SetPixel(0, 0, 0x102030);
  row.SetPixel(1, 0, 0x506070);
  ASSERT_TRUE(out.Create(4, 5, 24, 0, nullptr));
  ASSERT_TRUE(PicloResizeBilinear(row, out));
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(out.GetPixelAddress(x, y)[2], 0x30 + 16 * x) << x << "," << y;

  ASSERT_TRUE(dot.Create(1, 1, 24, 0, nullptr));
  dot.SetPixel(0, 0, 0x7F3A05);
  ASSERT_TRUE(out.Create(6, 3, 24, 0, nullptr));
  ASSERT_TRUE(PicloResizeBilinear(dot, out));
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 6; ++x) EXPECT_EQ(memcmp(out.GetPixelAddress(x, y), dot.GetPixelAddress(0, 0), 3), 0);
}

TEST(Bilinear, RefusalsAndCopies) {
  CPicloImage rgb, rgba, same;
  ASSERT_TRUE(rgb.Create(10, 10, 24, 0, nullptr));
  ASSERT_TRUE(rgba.Create(10, 10, 32, 0, nullptr));
  EXPECT_FALSE(PicloResizeBilinear(rgb, rgba));
  CPicloImage empty;
  EXPECT_FALSE(PicloResizeBilinear(rgb, empty));
  tomelet::test::MakeTestPicture(&rgb, 10, 10);
  ASSERT_TRUE(same.Create(10, 10, 24, 0, nullptr));
  ASSERT_TRUE(PicloResizeBilinear(rgb, same));
  EXPECT_TRUE(tomelet::test::SamePixels(rgb, same));
  CPicloImage rgba2;
  ASSERT_TRUE(rgba2.Create(20, 20, 32, 0, nullptr));
  EXPECT_FALSE(PicloResizeBilinear(rgba, rgba2));  // only 24-bit pages are scaled
}

TEST(Bilinear, WideSourcesStayInside) {
  // Beyond 8192 columns i * step no longer fits 31 bits; positions must still follow
  // the source. Channel 0 of the test picture rises with the column.
  CPicloImage src, dst;
  tomelet::test::MakeTestPicture(&src, 9000, 2);
  ASSERT_TRUE(dst.Create(4500, 2, 24, 0, nullptr));
  ASSERT_TRUE(PicloResizeBilinear(src, dst));
  for (int x : {0, 1000, 4095, 4200, 4499}) {
    double position = x * (8999.0 / 4500);
    int expect = static_cast<int>(position * 255 / 8999);
    EXPECT_NEAR(dst.GetPixelAddress(x, 0)[0], expect, 2) << x;
  }
}

}  // namespace
