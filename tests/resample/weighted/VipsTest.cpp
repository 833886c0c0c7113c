// An outside check: at scale 1, a separable filter with dyadic weights on a real photo
// (ImageMagick's built-in "rose:", 70 x 46 RGB) is exact in float, so the weighted
// filters must equal libvips's separable convolution, rounded half up and clipped.
//
// Recipe (Debian libvips-tools, imagemagick), for a mask m of 5 or 7 entries:
//   convert rose: rose.ppm
//   vips convsep rose.ppm conv.v mask.mat --precision float   # "N 1 1 0" then m
//   vips linear conv.v biased.v 1 0.5
//   vips round biased.v floored.v floor
//   vips cast floored.v out.raw uchar                            # clips to 0..255
// vips filters each band alone, so band 1 of the result checks the one-channel groups
// on band 1 of the photo. vips
// correlates (out(x) = sum m[i] in(x + i - N/2)) and repeats the edge pixels, so the
// four-tap weights w0..w3 (taps x-1..x+2) are the mask 0 w0 w1 w2 w3 and the six-tap
// weights w0..w5 (taps x-2..x+3) the mask 0 w0 .. w5, on a source padded with copies of
// its edges.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/resample/weighted/WeightedFixture.h"
#include "tests/support/Tools.h"

namespace tomelet {
namespace {

class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/tomelet-vips-XXXXXX";
    path_ = mkdtemp(tmpl);
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

std::vector<uint8_t> ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

struct Rgb8 {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> samples;
};

// A binary PPM: "P6", width, height, maxval 255, comments allowed between fields.
Rgb8 ReadPpm(const std::filesystem::path& path) {
  const std::vector<uint8_t> bytes = ReadBytes(path);
  size_t at = 2;
  auto field = [&]() {
    for (;;) {
      while (at < bytes.size() && std::isspace(bytes[at])) ++at;
      if (at < bytes.size() && bytes[at] == '#') {
        while (at < bytes.size() && bytes[at] != '\n') ++at;
      } else {
        break;
      }
    }
    int value = 0;
    while (at < bytes.size() && std::isdigit(bytes[at])) value = value * 10 + (bytes[at++] - '0');
    return value;
  };
  Rgb8 img;
  if (bytes.size() < 2 || bytes[0] != 'P' || bytes[1] != '6') return img;
  img.width = field();
  img.height = field();
  if (field() != 255) return {};
  ++at;
  img.samples.assign(bytes.begin() + at, bytes.end());
  if (img.samples.size() != size_t(img.width) * img.height * 3) return {};
  return img;
}

int Shell(const std::string& command) { return std::system(command.c_str()); }

class VipsConvsep : public testing::Test {
 protected:
  void SetUp() override {
    TOMELET_REQUIRE_TOOLS("vips", "convert");
    ASSERT_EQ(Shell("cd " + dir_.path().string() + " && convert rose: rose.ppm"), 0);
    rose_ = ReadPpm(dir_.path() / "rose.ppm");
    ASSERT_FALSE(rose_.samples.empty());
  }

  // What vips makes of `input` (a file in the folder) with the mask.
  std::vector<uint8_t> Vips(const std::string& input, const std::vector<float>& mask) {
    std::ostringstream text;
    text << mask.size() << " 1 1 0\n";
    for (float m : mask) text << m << ' ';
    text << '\n';
    std::ofstream(dir_.path() / "mask.mat") << text.str();
    const std::string cmd =
        "cd " + dir_.path().string() + " && vips convsep " + input +
        " conv.v mask.mat --precision float && vips linear conv.v biased.v 1 0.5 && "
        "vips round biased.v floored.v floor && vips cast floored.v out.raw uchar";
    EXPECT_EQ(Shell(cmd), 0);
    return ReadBytes(dir_.path() / "out.raw");
  }

  // The weighted filter of every class at scale 1 on the image (3 channels, or 1).
  void Compare(const std::vector<uint8_t>& image, int32_t channels, WeightedGroup group,
               const std::vector<float>& weights, const std::vector<uint8_t>& expected) {
    const int32_t w = rose_.width, h = rose_.height;
    ASSERT_EQ(expected.size(), size_t(w) * h * channels);
    std::vector<int32_t> ys(h), xs(w);
    for (int32_t i = 0; i < h; ++i) ys[i] = i;
    for (int32_t j = 0; j < w; ++j) xs[j] = j;
    std::vector<float> rowW, colW;
    for (int32_t i = 0; i < h; ++i) rowW.insert(rowW.end(), weights.begin(), weights.end());
    for (int32_t j = 0; j < w; ++j) colW.insert(colW.end(), weights.begin(), weights.end());
    for (ProcessorClass cls : test::kAllClasses) {
      if (!test::ClassRunsHere(cls)) continue;
      const std::vector<uint8_t> out = test::RunOnImage<uint8_t>(cls, group, channels, channels,
                                                                 image, w, h, ys, xs, rowW, colW);
      if (out.empty()) continue;
      size_t differ = 0;
      for (size_t k = 0; k < out.size(); ++k) differ += out[k] != expected[k];
      EXPECT_EQ(differ, 0u) << test::ClassName(cls) << ", " << channels << " channels";
    }
  }

  static std::vector<uint8_t> Band1(const std::vector<uint8_t>& rgb) {
    std::vector<uint8_t> band(rgb.size() / 3);
    for (size_t k = 0; k < band.size(); ++k) band[k] = rgb[3 * k + 1];
    return band;
  }

  TempDir dir_;
  Rgb8 rose_;
};

TEST_F(VipsConvsep, FourTapEqualsAFiveEntryMask) {
  const std::vector<float> w = {-0.125f, 0.625f, 0.625f, -0.125f};
  const std::vector<float> mask = {0, w[0], w[1], w[2], w[3]};
  const std::vector<uint8_t> expected = Vips("rose.ppm", mask);
  Compare(rose_.samples, 3, WeightedGroup::FourTapCn, w, expected);
  Compare(Band1(rose_.samples), 1, WeightedGroup::FourTapC1, w, Band1(expected));
}

TEST_F(VipsConvsep, SixTapEqualsASevenEntryMask) {
  const std::vector<float> w = {0.03125f, -0.15625f, 0.625f, 0.625f, -0.15625f, 0.03125f};
  const std::vector<float> mask = {0, w[0], w[1], w[2], w[3], w[4], w[5]};
  const std::vector<uint8_t> expected = Vips("rose.ppm", mask);
  Compare(rose_.samples, 3, WeightedGroup::SixTapCn, w, expected);
  Compare(Band1(rose_.samples), 1, WeightedGroup::SixTapC1, w, Band1(expected));
}

}  // namespace
}  // namespace tomelet
