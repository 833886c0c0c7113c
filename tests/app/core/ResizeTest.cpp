/*
 * FitIntoBox scales a picture, up or down, to the largest size that fits the box with its ratio
 * kept, and never returns a side below 1.
 */
#include <gtest/gtest.h>

#include "app/PageResize.h"

using namespace tomelet;

TEST(PageResize, FitIntoBox) {
  struct Case {
    uint32_t w, h;
    int boxW, boxH;
    int outW, outH;
  };
  // An empty 0x0 picture takes the whole box. In 1x1000 the width works out to 1280/1000 truncated
  // to 0, which is raised to 1.
  const Case cases[] = {
      {40, 29, 1280, 960, 1280, 927},  // the ratio's rounding loses the last row
      {41, 40, 1280, 960, 983, 960},
      {4000, 3000, 1280, 960, 1280, 960},
      {3000, 4000, 1280, 960, 720, 960},
      {800, 600, 1600, 1600, 1600, 1200},
      {1, 1000, 1280, 960, 1, 960},      // would be 0 wide: kept at 1
      {100000, 1, 1280, 960, 1280, 1},
      {5, 5, 1, 1, 1, 1},
      {0, 0, 300, 200, 300, 200},
      {0xFFFFFFFFu, 3, 1600, 2400, 1600, 1},
  };
  for (const Case& c : cases) {
    SPageSize s = FitIntoBox(c.w, c.h, c.boxW, c.boxH);
    EXPECT_EQ(s.width, c.outW) << c.w << "x" << c.h;
    EXPECT_EQ(s.height, c.outH) << c.w << "x" << c.h;
  }
}
