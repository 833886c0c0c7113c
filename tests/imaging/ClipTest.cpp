/*
 * Checks the clipping helpers of CPicloImage: ClipToBounds, ClipCopyRect, ClipStretchToBounds and
 * ClipStretchRect. Each case builds source and destination images of given sizes and passes
 * coordinates by reference. It then compares the adjusted values written back, and the return,
 * with the expected ones. A false return means nothing is left to draw, and the outputs are then
 * not checked.
 */
#include <gtest/gtest.h>

#include <climits>

#include "imaging/PicloImage.h"

namespace {

// A 24-bit source and destination of the given sizes; the results of Create are not checked.
struct Images {
  Images(int32_t sw, int32_t sh, int32_t dw, int32_t dh) {
    source.Create(sw, sh, 24, 0, nullptr);
    dest.Create(dw, dh, 24, 0, nullptr);
  }
  CPicloImage source, dest;
};

TEST(ClipToBounds, Cases) {
  struct Case {
    const char* name;
    int32_t sw, sh, dw, dh;
    int32_t sx, sy, dx, dy, w, h;  // in
    bool ok;
    int32_t osx, osy, odx, ody, ow, oh;  // out, when ok
  };
  // Worked examples: for "negative destination x", dx = -3 becomes 0, so sx moves to 3 and w drops
  // from 10 to 7. For "negative source", sx = -5 and sy = -6 move dx to 5 and dy to 6, leaving w =
  // 5 and h = 4.
  const Case cases[] = {
      {"negative destination x", 100, 100, 100, 100, 0, 0, -3, 2, 10, 10, true, 3, 0, 0, 2, 7, 10},
      {"cut by the source", 100, 100, 40, 40, 80, 80, 0, 0, 50, 50, true, 80, 80, 0, 0, 20, 20},
      {"cut by the destination", 100, 100, 40, 40, 0, 0, 30, 35, 50, 50, true, 0, 0, 30, 35, 10, 5},
      {"negative source", 100, 100, 100, 100, -5, -6, 0, 0, 10, 10, true, 0, 0, 5, 6, 5, 4},
      {"zero width", 100, 100, 100, 100, 0, 0, 0, 0, 0, 10, false, 0, 0, 0, 0, 0, 0},
      {"wholly outside", 100, 100, 100, 100, 0, 0, 200, 0, 10, 10, false, 0, 0, 0, 0, 0, 0},
      {"extreme values", 100, 100, 100, 100, INT_MIN, 0, INT_MAX, 0, INT_MAX, 10, false, 0, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    Images im(c.sw, c.sh, c.dw, c.dh);
    int32_t sx = c.sx, sy = c.sy, dx = c.dx, dy = c.dy, w = c.w, h = c.h;
    // Only the destination's width and height are passed, so its bClip and rcClip play no part
    // here.
    bool ok = CPicloImage::ClipToBounds(sx, sy, dx, dy, im.source, c.dw, c.dh, w, h);
    ASSERT_EQ(ok, c.ok) << c.name;
    if (!ok) continue;
    EXPECT_EQ((std::array<int32_t, 6>{sx, sy, dx, dy, w, h}),
              (std::array<int32_t, 6>{c.osx, c.osy, c.odx, c.ody, c.ow, c.oh})) << c.name;
  }
}

TEST(ClipCopyRect, HonoursTheDestinationClip) {
  Images im(100, 100, 100, 100);
  // rcClip {10, 20, 50, 60} cuts x 0..30 to 10..30, so sx shifts by 10 to 15 and w = 20. It cuts y
  // 0..30 to 20..30, so sy goes to 25 and h = 10.
  im.dest.bClip = 1;
  im.dest.rcClip = {10, 20, 50, 60};
  int32_t dx = 0, dy = 0, sx = 5, sy = 5, w = 30, h = 30;
  ASSERT_TRUE(CPicloImage::ClipCopyRect(dx, dy, im.source, im.dest, sx, sy, w, h));
  EXPECT_EQ(dx, 10); EXPECT_EQ(dy, 20); EXPECT_EQ(sx, 15); EXPECT_EQ(sy, 25);
  EXPECT_EQ(w, 20); EXPECT_EQ(h, 10);
  dx = 60; dy = 0; sx = 0; sy = 0; w = 10; h = 10;
  // dx = 60 starts past the clip's right edge at 50, so nothing remains.
  EXPECT_FALSE(CPicloImage::ClipCopyRect(dx, dy, im.source, im.dest, sx, sy, w, h));
  dx = 15; dy = 25; sx = 1; sy = 2; w = 5; h = 5;  // inside the clip: unchanged
  ASSERT_TRUE(CPicloImage::ClipCopyRect(dx, dy, im.source, im.dest, sx, sy, w, h));
  EXPECT_EQ(dx, 15); EXPECT_EQ(sx, 1); EXPECT_EQ(w, 5);
}

TEST(ClipStretch, Cases) {
  {
    // A 4:1 reduction lying wholly inside both images comes back unchanged.
    Images im(200, 100, 50, 25);
    int32_t dx = 0, dy = 0, dw = 50, dh = 25, sx = 0, sy = 0, sw = 200, sh = 100;
    ASSERT_TRUE(CPicloImage::ClipStretchToBounds(im.source, 50, 25, dx, dy, dw, dh, sx, sy, sw, sh));
    EXPECT_EQ((std::array<int32_t, 8>{dx, dy, dw, dh, sx, sy, sw, sh}),
              (std::array<int32_t, 8>{0, 0, 50, 25, 0, 0, 200, 100}));
  }
  {
    // rx = 58 / 29 = 2: the left edge moves by 10, the source's by 20.
    Images im(59, 10, 100, 10);
    int32_t dx = -10, dy = 0, dw = 30, dh = 10, sx = 0, sy = 0, sw = 59, sh = 10;
    ASSERT_TRUE(CPicloImage::ClipStretchToBounds(im.source, 100, 10, dx, dy, dw, dh, sx, sy, sw, sh));
    // Both widths lose what was cut: dw 30 - 10 = 20 and sw 59 - 20 = 39.
    EXPECT_EQ((std::array<int32_t, 8>{dx, dy, dw, dh, sx, sy, sw, sh}),
              (std::array<int32_t, 8>{0, 0, 20, 10, 20, 0, 39, 10}));
  }
  {
    Images im(10, 10, 10, 10);
    int32_t dx = 0, dy = 0, dw = 0, dh = 10, sx = 0, sy = 0, sw = 10, sh = 10;
    EXPECT_FALSE(CPicloImage::ClipStretchToBounds(im.source, 10, 10, dx, dy, dw, dh, sx, sy, sw, sh));
    dw = 10;
    // A destination width of 0 is refused as well.
    EXPECT_FALSE(CPicloImage::ClipStretchToBounds(im.source, 0, 10, dx, dy, dw, dh, sx, sy, sw, sh));
    // Huge coordinates neither overflow nor produce a rectangle outside the images.
    dx = INT_MIN; dy = 0; dw = INT_MAX; dh = 10; sx = INT_MAX - 5; sy = 0; sw = 5; sh = 10;
    // The helper may either refuse or clip; only the second outcome needs its bounds checked.
    if (CPicloImage::ClipStretchToBounds(im.source, 10, 10, dx, dy, dw, dh, sx, sy, sw, sh)) {
      EXPECT_GE(dx, 0); EXPECT_LE(dx + dw, 10); EXPECT_GE(sx, 0); EXPECT_LE(sx + sw, 10);
    }
  }
  {
    Images im(40, 40, 40, 40);
    im.dest.bClip = 1;
    int32_t dx = 0, dy = 0, dw = 20, dh = 20, sx = 0, sy = 0, sw = 40, sh = 40;
    // With bClip set and rcClip never assigned, ClipStretchRect refuses; clearing bClip lets the
    // same rectangles through.
    EXPECT_FALSE(CPicloImage::ClipStretchRect(im.dest, im.source, dx, dy, dw, dh, sx, sy, sw, sh));
    im.dest.bClip = 0;
    EXPECT_TRUE(CPicloImage::ClipStretchRect(im.dest, im.source, dx, dy, dw, dh, sx, sy, sw, sh));
  }
}

}  // namespace
