// Whole resizes through every class's front ends, reached by the dispatch tables, on pages
// made by ImageMagick and decoded by the image library: each gives a whole image, equal to
// class 0's for nearest and linear and within 1 of it for cubic.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "imaging/PicloConvert.h"
#include "imaging/PicloImage.h"
#include "resample/core/Resample.h"
#include "tests/imaging/ImagingTestUtil.h"
#include "tests/support/Tools.h"

namespace tomelet {
namespace {

// Filter codes passed to the dispatch front ends.
constexpr int32_t kNearest = 1, kLinear = 2, kCubic = 4;

TEST(ClassPages, EveryClassResizesADecodedPage) {
  TOMELET_REQUIRE_TOOLS("convert");
  test::ScratchDir dir;
  const auto jpg = dir / "page.jpg";
  // The fixed seed makes the plasma page the same on every run, and the black rectangle and circle
  // add hard edges. JPEG quality 85 adds compression noise.
  ASSERT_TRUE(test::RunTool({"convert", "-seed", "12", "-size", "157x211", "plasma:", "-fill",
                             "black", "-draw", "rectangle 20,30 60,35", "-draw",
                             "circle 100,150 120,170", "-quality", "85", jpg.string()}));
  CPicloImage rgb, rgba;
  ASSERT_NE(test::LoadFile(jpg, &rgb), 0);
  ASSERT_EQ(rgb.nBitCount, 24);
  // A 32-bit copy of the same decoded page, so the RGB and RGBA front ends resize the same
  // content.
  ASSERT_TRUE(rgba.Create(rgb.nWidth, rgb.nHeight, 32, 0, nullptr));
  ASSERT_TRUE(PicloBlit(rgb, rgba, 0, 0, 0, 0, -1, -1));

  struct Size {
    int32_t width, height;
  };
  // The first size reduces, the second enlarges, and the third reduces the width while enlarging
  // the height.
  const Size sizes[] = {{100, 140}, {333, 401}, {60, 500}};
  for (const CPicloImage* page : {&rgb, &rgba}) {
    const int32_t channels = page->nBitCount / 8;
    // Each table is indexed by processor class, and class 0 gives the expected result.
    const ResizeFn* dispatch = channels == 3 ? ResizeRgb8Dispatch : ResizeRgba8Dispatch;
    const int32_t w = static_cast<int32_t>(page->nWidth), h = static_cast<int32_t>(page->nHeight);
    for (const Size& size : sizes) {
      // Destination rows are unpadded, while the source uses the page's own pitch.
      const int32_t step = size.width * channels;
      const double xf = double(size.width) / w, yf = double(size.height) / h;
      for (int32_t filter : {kNearest, kLinear, kCubic}) {
        // Both buffers start filled with 0xEE, so a byte left unwritten by one class but not by
        // another shows as a difference.
        std::vector<uint8_t> want(static_cast<size_t>(step) * size.height, 0xEE);
        ASSERT_EQ(dispatch[0](page->GetPixelAddress(0, 0), {w, h},
                              static_cast<int32_t>(page->nPitch), {0, 0, w, h}, want.data(),
                              step, {size.width, size.height}, xf, yf, filter),
                  ResampleStatus::Ok);
        for (int cls = 1; cls < kProcessorClassCount; ++cls) {
          std::vector<uint8_t> got(want.size(), 0xEE);
          ASSERT_EQ(dispatch[cls](page->GetPixelAddress(0, 0), {w, h},
                                  static_cast<int32_t>(page->nPitch), {0, 0, w, h}, got.data(),
                                  step, {size.width, size.height}, xf, yf, filter),
                    ResampleStatus::Ok);
          // Nearest and linear must equal class 0 byte for byte, and only cubic gets the tolerance
          // below.
          if (filter != kCubic) {
            EXPECT_EQ(got, want) << "class " << cls << " filter " << filter;
            continue;
          }
          size_t differing = 0;
          for (size_t i = 0; i < got.size(); ++i) {
            // Any sample more than 1 away from class 0's fails at once.
            ASSERT_LE(std::abs(int(got[i]) - int(want[i])), 1) << "class " << cls << " at " << i;
            differing += got[i] != want[i];
          }
          // Single against double precision moves only samples at a rounding threshold.
          EXPECT_LT(differing, got.size() / 100) << "class " << cls;
        }
      }
    }
  }
}

}  // namespace
}  // namespace tomelet
