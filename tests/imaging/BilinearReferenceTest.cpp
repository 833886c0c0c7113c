// The library's bilinear scaler against an independent numpy model of it
// (tests/imaging/reference/bilinear_reference.py), bit for bit.
#include <fstream>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "imaging/PicloBilinear.h"
#include "imaging/PicloImage.h"
#include "tests/imaging/ImagingTestUtil.h"

namespace tomelet {
namespace {

// Path to the Python reference script, built from the source-directory macro so the test finds it
// from any working directory.
const char* kReference = TOMELET_SOURCE_DIR "/tests/imaging/reference/bilinear_reference.py";

// Fills a 24-bit source with random bytes, scales it with PicloResizeBilinear and runs the script
// on the same bytes. The raw file gets each row right after it is filled, so both sides see
// identical pixels. The outputs are then compared row by row.
void CompareWithReference(uint32_t sw, uint32_t sh, uint32_t dw, uint32_t dh, std::mt19937& rng,
                          const test::ScratchDir& dir) {
  CPicloImage src, dst;
  ASSERT_TRUE(src.Create(sw, sh, 24, 0, nullptr));
  ASSERT_TRUE(dst.Create(dw, dh, 24, 0, nullptr));
  std::uniform_int_distribution<int> byte(0, 255);
  // The raw files hold unpadded rows: sw * 3 bytes per source row and dw * 3 per output row, as
  // the size check below expects.
  auto raw = dir / "src.raw", out = dir / "out.raw";
  {
    std::ofstream f(raw, std::ios::binary);
    for (uint32_t y = 0; y < sh; ++y) {
      uint8_t* row = src.GetPixelAddress(0, y);
      // Pixel x = i / 3 goes fully white where x + y is a multiple of 7 (at y = 2, x = 5, 12, 19),
      // giving sharp edges among the random bytes.
      for (uint32_t i = 0; i < sw * 3; ++i) row[i] = uint8_t((i / 3 + y) % 7 == 0 ? 255 : byte(rng));
      f.write(reinterpret_cast<const char*>(row), std::streamsize(sw * 3));
    }
  }
  ASSERT_TRUE(PicloResizeBilinear(src, dst));
  ASSERT_TRUE(test::RunTool({"/usr/bin/python3", kReference, raw.string(), std::to_string(sw), std::to_string(sh),
                             std::to_string(dw), std::to_string(dh), out.string()}));
  std::vector<uint8_t> want = test::ReadBytes(out);
  // The script's output must be exactly dw * dh * 3 packed bytes; each destination row is compared
  // with its slice.
  ASSERT_EQ(want.size(), size_t(dw) * dh * 3);
  // Counting differing rows gives one message per size pair instead of one per pixel.
  size_t rows = 0;
  for (uint32_t y = 0; y < dh; ++y)
    rows += memcmp(dst.GetPixelAddress(0, y), want.data() + size_t(y) * dw * 3, size_t(dw) * 3) != 0;
  EXPECT_EQ(rows, 0u) << sw << "x" << sh << " -> " << dw << "x" << dh << ": rows that differ";
}

TEST(BilinearAgainstReference, RandomSizesEnlargingAndReducing) {
  // The fixed seed repeats the same sizes and pixel bytes on every run.
  std::mt19937 rng(2109);
  test::ScratchDir dir;
  for (int n = 0; n < 24; ++n) {
    uint32_t sw = std::uniform_int_distribution<uint32_t>(2, 300)(rng);
    uint32_t sh = std::uniform_int_distribution<uint32_t>(2, 300)(rng);
    // Alternately enlarge (up to 3x) and reduce (down to a tenth).
    double f = n % 2 ? std::uniform_real_distribution<double>(1.0, 3.0)(rng)
                     : std::uniform_real_distribution<double>(0.1, 1.0)(rng);
    // Truncation can reach 0 on small sides (sw = 2, f = 0.3 gives 0.6, then 0), so each side is
    // raised to at least 1.
    uint32_t dw = std::max(1u, uint32_t(sw * f)), dh = std::max(1u, uint32_t(sh * f));
    CompareWithReference(sw, sh, dw, dh, rng, dir);
  }
}

TEST(BilinearAgainstReference, SourcesWiderAndTallerThan8192) {
  std::mt19937 rng(8192);
  test::ScratchDir dir;
  CompareWithReference(8300, 3, 611, 5, rng, dir);    // reduce
  CompareWithReference(9001, 2, 9500, 3, rng, dir);   // enlarge
  CompareWithReference(3, 8700, 7, 400, rng, dir);    // tall
}

}  // namespace
}  // namespace tomelet
