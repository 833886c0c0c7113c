// The front end and the engine against the independent numpy model of the filters
// (tests/resample/reference/resize_reference.py), on JPEG pages decoded by the library.
#include <fstream>
#include <random>
#include <string>

#include <ostream>

#include <gtest/gtest.h>

#include "imaging/PicloConvert.h"
#include "imaging/PicloImage.h"
#include "imaging/PicloResize.h"
#include "tests/imaging/ImagingTestUtil.h"

namespace tomelet {
namespace {

using test::RunTool;
using test::ScratchDir;

// Path of the Python model, built from the source directory macro at compile time so the test
// finds it from any working directory.
const char* kReference = TOMELET_SOURCE_DIR "/tests/resample/reference/resize_reference.py";

// Writes the rows back to back without the image's own row padding; this is the layout the model
// is told about through width, height and channel count.
void WriteRaw(const std::filesystem::path& path, const CPicloImage& img) {
  std::ofstream f(path, std::ios::binary);
  // Only the pixel bytes of a row are written: a 41-pixel row at 24 bits gives 41 * 24 / 8 = 123
  // bytes, whatever the pitch is.
  const size_t row = size_t(img.nWidth) * img.nBitCount / 8;
  for (int32_t y = 0; y < img.nHeight; ++y)
    f.write(reinterpret_cast<const char*>(img.GetPixelAddress(0, uint32_t(y))), std::streamsize(row));
}

// interpolation goes unchanged to both PicloResize and the model; each page's scale is drawn from
// minScale to maxScale.
struct Filter {
  const char* name;
  int interpolation;
  double minScale, maxScale;
};
// Test names and failure messages show the case by its name.
void PrintTo(const Filter& c, std::ostream* os) { *os << c.name; }

class FrontEndAgainstReference : public ::testing::TestWithParam<Filter> {};

TEST_P(FrontEndAgainstReference, DecodedPages) {
  const Filter& f = GetParam();
  TOMELET_REQUIRE_TOOLS("convert");
  ScratchDir dir;
  // The seed depends on the case, so each case gets its own repeatable pages. cubic and
  // areaFromCubic share interpolation 4 and differ only through minScale: 1214 + 4 * 31 + 51
  // versus 1214 + 4 * 31 + 5.
  std::mt19937 rng(1214u + unsigned(f.interpolation) * 31u + unsigned(f.minScale * 100));
  for (int n = 0; n < 20; ++n) {
    int w = std::uniform_int_distribution<int>(40, 260)(rng);
    int h = std::uniform_int_distribution<int>(40, 260)(rng);
    // A page with texture and edges, stored as JPEG and decoded by the library.
    auto jpg = dir / ("page" + std::to_string(n) + ".jpg");
    ASSERT_TRUE(RunTool({"convert", "-seed", std::to_string(n + 1), "-size", std::to_string(w) + "x" + std::to_string(h),
                         "plasma:", "-draw", "rectangle 5,5 20,30", "-quality", "85", jpg.string()}));
    CPicloImage decoded, rgba;
    ASSERT_NE(test::LoadFile(jpg, &decoded), 0);
    ASSERT_EQ(decoded.nBitCount, 24);
    // Pages 3, 7, 11, 15 and 19 (five of the twenty) are blitted into a 32-bit image, so both
    // pixel layouts meet the model.
    if (n % 4 == 3) {  // 32-bit pages too
      ASSERT_TRUE(rgba.Create(uint32_t(w), uint32_t(h), 32, 0, nullptr));
      ASSERT_TRUE(PicloBlit(decoded, rgba, 0, 0, 0, 0, -1, -1));
    }
    const CPicloImage& page = n % 4 == 3 ? rgba : decoded;
    std::uniform_real_distribution<double> scale(f.minScale, f.maxScale);
    // The sizes are truncated and never fall below 1: a width of 40 at scale 0.05 gives 2.
    int dw = std::max(1, int(w * scale(rng))), dh = std::max(1, int(h * scale(rng)));

    CPicloImage out;
    ASSERT_TRUE(out.Create(uint32_t(dw), uint32_t(dh), page.nBitCount, 0, nullptr));
    // Area averaging is allowed here. The area cases keep both scales below one half, so the front
    // end switches filters for them; the model gets "1" below for the same switch.
    ASSERT_TRUE(PicloResize(page, out, f.interpolation, 0, 0, -1, -1, 0, 0, -1, -1, true));

    auto raw = dir / "src.raw", result = dir / "ref.raw";
    WriteRaw(raw, page);
    const int ch = page.nBitCount / 8;
    ASSERT_TRUE(RunTool({"/usr/bin/python3", kReference, "--whole", raw.string(), std::to_string(w), std::to_string(h),
                         std::to_string(ch), std::to_string(dw), std::to_string(dh), std::to_string(f.interpolation),
                         "1", result.string()}));
    std::vector<uint8_t> ref = test::ReadBytes(result);
    ASSERT_GE(ref.size(), 16u);
    int32_t header[4];
    memcpy(header, ref.data(), sizeof header);
    // The model's answer is four int32 values, then packed pixels. header[3] is the filter the
    // model used and appears only in the failure message.
    ASSERT_EQ(header[0], 0);
    ASSERT_EQ(header[1], dw);
    ASSERT_EQ(header[2], dh);
    const uint8_t* want = ref.data() + 16;
    size_t mismatches = 0;
    for (int y = 0; y < dh; ++y)
      mismatches += size_t(memcmp(out.GetPixelAddress(0, uint32_t(y)), want + size_t(y) * dw * ch, size_t(dw) * ch) != 0);
    EXPECT_EQ(mismatches, 0u) << f.name << " page " << n << ": " << w << "x" << h << " -> " << dw << "x" << dh
                              << " (filter used " << header[3] << ")";
  }
}

// The cubic and lanczos cases start at 0.51, so their pages are never reduced below half and keep
// their filter.
INSTANTIATE_TEST_SUITE_P(Filters, FrontEndAgainstReference,
                         ::testing::Values(Filter{"cubic", 4, 0.51, 3.0}, Filter{"lanczos", 16, 0.51, 3.0},
                                           Filter{"areaFromCubic", 4, 0.05, 0.49},
                                           Filter{"areaFromLanczos", 16, 0.1, 0.45}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tomelet
