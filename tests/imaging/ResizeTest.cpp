// The resize front end: which engine request a resize becomes, and what it leaves alone.
#include <gtest/gtest.h>

#include <memory>

#include "imaging/PicloConvert.h"
#include "imaging/PicloImage.h"
#include "imaging/PicloResize.h"
#include "resample/core/Resample.h"
#include "tests/imaging/ImagingTestUtil.h"

namespace tomelet {
namespace {

using test::MakeTestPicture;
using test::SamePixels;

using Image = std::unique_ptr<CPicloImage>;

Image Blank(uint32_t w, uint32_t h, uint16_t bits, uint8_t fill = 0x5C) {
  auto img = std::make_unique<CPicloImage>();
  EXPECT_TRUE(img->Create(w, h, bits, bits == 8 ? 256 : 0, nullptr));
  for (uint32_t y = 0; y < h; ++y) memset(img->GetPixelAddress(0, y), fill, size_t(w) * bits / 8);
  return img;
}

Image Picture(uint32_t w, uint32_t h, uint16_t bits = 24) {
  auto pic = std::make_unique<CPicloImage>();
  MakeTestPicture(pic.get(), w, h);
  if (bits == 24) return pic;
  Image out = Blank(w, h, 32);
  EXPECT_TRUE(PicloBlit(*pic, *out, 0, 0, 0, 0, -1, -1));
  return out;
}

// What the engine gives for a whole-image request, called directly.
Image Engine(const Image& src, uint32_t w, uint32_t h, int interpolation) {
  Image out = Blank(w, h, src->nBitCount);
  auto fn = src->nBitCount == 24 ? ResizeRgb8 : ResizeRgba8;
  EXPECT_EQ(fn(src->pBits, {src->nWidth, src->nHeight}, int32_t(src->nPitch), {0, 0, src->nWidth, src->nHeight},
               out->pBits, int32_t(out->nPitch), {int32_t(w), int32_t(h)}, double(w) / src->nWidth,
               double(h) / src->nHeight, interpolation),
            ResampleStatus::Ok);
  return out;
}

Image Front(const Image& src, uint32_t w, uint32_t h, int interpolation, bool allow) {
  Image out = Blank(w, h, src->nBitCount);
  EXPECT_TRUE(PicloResize(*src, *out, interpolation, 0, 0, -1, -1, 0, 0, -1, -1, allow));
  return out;
}

TEST(PicloResize, StrongReductionsBecomeAreaAveragingWhenAllowed) {
  for (uint16_t bits : {24, 32}) {
    Image src = Picture(200, 160, bits);
    // Less than half both ways: area averaging, whatever filter was asked.
    for (int interp : {2, 4, 16}) {
      EXPECT_TRUE(SamePixels(*Front(src, 80, 64, interp, true), *Engine(src, 80, 64, 8))) << interp;
      // Not allowed: the filter stays.
      EXPECT_TRUE(SamePixels(*Front(src, 80, 64, interp, false), *Engine(src, 80, 64, interp))) << interp;
    }
    // Exactly half wide is not less than half: the filter stays.
    EXPECT_TRUE(SamePixels(*Front(src, 100, 64, 4, true), *Engine(src, 100, 64, 4)));
    // Only the width reduced below half: the filter stays.
    EXPECT_TRUE(SamePixels(*Front(src, 80, 100, 16, true), *Engine(src, 80, 100, 16)));
    // Nearest is never replaced.
    EXPECT_TRUE(SamePixels(*Front(src, 20, 16, 1, true), *Engine(src, 20, 16, 1)));
  }
}

TEST(PicloResize, EqualSizesCopyWithoutTheEngine) {
  Image src = Picture(40, 30);
  Image out = Blank(40, 30, 24);
  // Interpolation 3 would be refused by the engine; a copy never asks it.
  EXPECT_TRUE(PicloResize(*src, *out, 3, 0, 0, -1, -1, 0, 0, -1, -1, true));
  EXPECT_TRUE(SamePixels(*src, *out));
}

TEST(PicloResize, RefusedRequestsLeaveTheDestination) {
  Image src24 = Picture(40, 30);
  Image src8 = Blank(40, 30, 8, 1);
  struct Case {
    const char* what;
    const CPicloImage* src;
    uint16_t dstBits;
    int interp;
  } cases[] = {
      {"24 into 32 bits", src24.get(), 32, 4},
      {"8-bit of another size", src8.get(), 8, 4},
      {"unknown filter", src24.get(), 24, 3},
  };
  for (const Case& c : cases) {
    Image dst = Blank(17, 13, c.dstBits, 0x77);
    Image before = Blank(17, 13, c.dstBits, 0x77);
    EXPECT_FALSE(PicloResize(*c.src, *dst, c.interp, 0, 0, -1, -1, 0, 0, -1, -1, true)) << c.what;
    EXPECT_TRUE(SamePixels(*dst, *before)) << c.what;
  }
  // A destination with a clip rectangle in force is refused.
  Image clipped = Blank(17, 13, 24);
  clipped->bClip = 1;
  EXPECT_FALSE(PicloResize(*src24, *clipped, 4, 0, 0, -1, -1, 0, 0, -1, -1, true));
}

TEST(PicloResize, RectanglesInsideBothImages) {
  Image src = Picture(60, 50);
  Image dst = Blank(50, 40, 24, 0x11);
  ASSERT_TRUE(PicloResize(*src, *dst, 4, 10, 5, 30, 20, 8, 6, 40, 30, false));
  // The engine's own answer for the same rectangles, written into a fresh image.
  Image want = Blank(50, 40, 24, 0x11);
  ASSERT_EQ(ResizeRgb8(src->pBits, {60, 50}, int32_t(src->nPitch), {8, 6, 40, 30}, want->GetPixelAddress(10, 5),
                       int32_t(want->nPitch), {30, 20}, 30.0 / 40, 20.0 / 30, 4),
            ResampleStatus::Ok);
  EXPECT_TRUE(SamePixels(*dst, *want));
  // Outside the destination rectangle nothing changed.
  EXPECT_EQ(*dst->GetPixelAddress(9, 5), 0x11);
  EXPECT_EQ(*dst->GetPixelAddress(10, 25), 0x11);
  EXPECT_EQ(*dst->GetPixelAddress(40, 24), 0x11);
}

}  // namespace
}  // namespace tomelet
