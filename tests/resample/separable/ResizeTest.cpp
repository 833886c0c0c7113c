// Whole resizes through the entry points and the general driver with the real tables.

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "resample/core/Resample.h"

namespace tomelet {
namespace {

constexpr int32_t kNearest = 1, kLinear = 2, kCubic = 4;

std::vector<uint8_t> Random(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = static_cast<uint8_t>(rng());
  return v;
}

// The factor 1.0 with equal source and destination sizes must reproduce every pixel byte for byte,
// whatever the interpolation and for both three- and four-sample pixels.
TEST(Resize, FactorOneIsAnExactCopy) {
  for (int32_t interp : {kNearest, kLinear, kCubic}) {
    for (int32_t channels : {3, 4}) {
      // Each row carries padding past its pixels, for example 13 x 3 + 5 = 44 bytes. The loop at
      // 37 uses this padding to show that only w x channels bytes per row are written.
      const int32_t w = 13, h = 9, step = w * channels + 5;
      const std::vector<uint8_t> src = Random(static_cast<size_t>(step) * h, 3);
      std::vector<uint8_t> dst(src.size(), 0);
      // Both entry points take the same arguments, so one function pointer selects RGB or RGBA.
      const auto resize = channels == 3 ? ResizeRgb8 : ResizeRgba8;
      ASSERT_EQ(resize(src.data(), {w, h}, step, {0, 0, w, h}, dst.data(), step, {w, h}, 1.0, 1.0,
                       interp),
                ResampleStatus::Ok);
      for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w * channels; ++x) {
          ASSERT_EQ(dst[y * step + x], src[y * step + x]) << interp << " " << x << "," << y;
        }
        for (int32_t x = w * channels; x < step; ++x) ASSERT_EQ(dst[y * step + x], 0);
      }
    }
  }
}

// Every interpolation here must return 173 everywhere inside the output, at every factor.
TEST(Resize, ConstantImageStaysConstant) {
  const int32_t w = 17, h = 11;
  const std::vector<uint8_t> src(w * h * 3, 173);
  for (int32_t interp : {kNearest, kLinear, kCubic}) {
    for (double f : {0.37, 0.51, 1.0, 1.7, 3.0}) {
      // The destination is larger than any output: 17 x 3.0 = 51 and 11 x 3.0 = 33. Every sample
      // outside the output must therefore keep its 0.
      std::vector<uint8_t> dst(60 * 40 * 3, 0);
      ASSERT_EQ(ResizeRgb8(src.data(), {w, h}, w * 3, {0, 0, w, h}, dst.data(), 60 * 3, {60, 40},
                           f, f, interp),
                ResampleStatus::Ok);
      // The output extent is the product truncated, plus a small guard. For example, 17 x 0.37 =
      // 6.29 gives 6, and 11 x 0.51 = 5.61 gives 5. The 1e-7 keeps exact products such as 17 x 1.0
      // from truncating one short.
      const int32_t outW = static_cast<int32_t>(w * f + 1e-7), outH = static_cast<int32_t>(h * f + 1e-7);
      for (int32_t y = 0; y < 40; ++y) {
        for (int32_t x = 0; x < 60 * 3; ++x) {
          const bool written = y < outH && x < outW * 3;
          ASSERT_EQ(dst[y * 180 + x], written ? 173 : 0) << interp << " f " << f;
        }
      }
    }
  }
}

TEST(Resize, FourChannelsFilterEachSampleLikeThree) {
  const int32_t w = 21, h = 15;
  const std::vector<uint8_t> rgba = Random(w * h * 4, 7);
  std::vector<uint8_t> rgb(w * h * 3);
  // Builds the RGB image from the first three samples of each RGBA pixel, so the two resizes see
  // the same values.
  for (int32_t i = 0; i < w * h; ++i) std::copy_n(&rgba[i * 4], 3, &rgb[i * 3]);
  for (int32_t interp : {kNearest, kLinear, kCubic}) {
    const int32_t ow = 33, oh = 9;
    std::vector<uint8_t> out3(ow * oh * 3), out4(ow * oh * 4);
    // 33 / 21 enlarges the width and 9 / 15 = 0.6 shrinks the height, so one call tests both
    // directions.
    const double xf = double(ow) / w, yf = double(oh) / h;
    ASSERT_EQ(ResizeRgb8(rgb.data(), {w, h}, w * 3, {0, 0, w, h}, out3.data(), ow * 3, {ow, oh},
                         xf, yf, interp),
              ResampleStatus::Ok);
    ASSERT_EQ(ResizeRgba8(rgba.data(), {w, h}, w * 4, {0, 0, w, h}, out4.data(), ow * 4, {ow, oh},
                          xf, yf, interp),
              ResampleStatus::Ok);
    for (int32_t i = 0; i < ow * oh; ++i) {
      for (int c = 0; c < 3; ++c) ASSERT_EQ(out4[i * 4 + c], out3[i * 3 + c]) << interp;
    }
    // Three of four samples: the fourth keeps what the destination held.
    std::vector<uint8_t> out34(ow * oh * 4, 0xEE);
    // After the two zeros come channels 4, layout 3, type 0 (8-bit samples) and planar 0.
    ASSERT_EQ(ResizeGeneral(rgba.data(), w, h, w * 4, 0, 0, w, h, out34.data(), ow * 4, ow, oh, xf,
                            yf, 0, 0, 4, 3, 0, 0, interp, 1),
              ResampleStatus::Ok);
    for (int32_t i = 0; i < ow * oh; ++i) {
      for (int c = 0; c < 3; ++c) ASSERT_EQ(out34[i * 4 + c], out3[i * 3 + c]) << interp;
      ASSERT_EQ(out34[i * 4 + 3], 0xEE);
    }
    // Planes give each sample as the packed resize does.
    std::vector<uint8_t> planes[3], outPlanes[3];
    // In planar form the source and destination arguments are arrays of plane pointers, and each
    // step counts one byte per pixel of a plane.
    const void* srcPlanes[3];
    void* dstPlanes[3];
    for (int c = 0; c < 3; ++c) {
      for (int32_t i = 0; i < w * h; ++i) planes[c].push_back(rgb[i * 3 + c]);
      outPlanes[c].assign(ow * oh, 0);
      srcPlanes[c] = planes[c].data();
      dstPlanes[c] = outPlanes[c].data();
    }
    ASSERT_EQ(ResizeGeneral(srcPlanes, w, h, w, 0, 0, w, h, dstPlanes, ow, ow, oh, xf, yf, 0, 0,
                            3, 3, 0, 1, interp, 1),
              ResampleStatus::Ok);
    for (int32_t i = 0; i < ow * oh; ++i) {
      for (int c = 0; c < 3; ++c) ASSERT_EQ(outPlanes[c][i], out3[i * 3 + c]) << interp;
    }
  }
}

TEST(Resize, BottomUpSourceMatchesTopDown) {
  const int32_t w = 30, h = 26, step = w * 3;
  const std::vector<uint8_t> src = Random(step * h, 11);
  std::vector<uint8_t> flipped(src.size());
  for (int32_t y = 0; y < h; ++y) {
    // Source row y becomes row h - 1 - y of the flipped copy.
    std::copy_n(&src[y * step], step, &flipped[(h - 1 - y) * step]);
  }
  for (int32_t interp : {kNearest, kLinear, kCubic}) {
    for (double f : {0.55, 1.9}) {
      // For example, 30 x 0.55 = 16.5 gives 16 and 26 x 0.55 = 14.3 gives 14.
      const int32_t ow = static_cast<int32_t>(w * f), oh = static_cast<int32_t>(h * f);
      std::vector<uint8_t> a(ow * oh * 3), b(ow * oh * 3);
      ASSERT_EQ(ResizeRgb8(src.data(), {w, h}, step, {0, 0, w, h}, a.data(), ow * 3, {ow, oh}, f, f,
                           interp),
                ResampleStatus::Ok);
      // This call starts at the last row of the flipped copy with a negative step, so it reads
      // rows in the same order as the top-down call. Both outputs must be identical.
      ASSERT_EQ(ResizeRgb8(flipped.data() + (h - 1) * step, {w, h}, -step, {0, 0, w, h}, b.data(),
                           ow * 3, {ow, oh}, f, f, interp),
                ResampleStatus::Ok);
      EXPECT_EQ(a, b) << interp << " " << f;
    }
  }
}

TEST(Resize, RegionReadsOnlyTheImageAndWritesOnlyTheDestinationRegion) {
  // Exact-size buffers so that AddressSanitizer sees any read or write past them.
  const int32_t w = 40, h = 30;
  const std::vector<uint8_t> src = Random(w * h * 3, 5);
  for (int32_t interp : {kNearest, kLinear, kCubic}) {
    // The four regions are the whole image, a region starting at (35, 25) that reaches 15 pixels
    // past both edges, the single last pixel, and a strip 3 pixels wide covering the full height.
    for (const ResampleRect roi : {ResampleRect{0, 0, 40, 30}, ResampleRect{35, 25, 20, 20},
                                   ResampleRect{39, 29, 1, 1}, ResampleRect{10, 0, 3, 30}}) {
      // The 7 extra bytes per destination row are padding that must stay 0x11.
      const int32_t ow = 50, oh = 45, pitch = ow * 3 + 7;
      std::vector<uint8_t> dst(pitch * oh, 0x11);
      const double f = 2.3;
      ASSERT_EQ(ResizeRgb8(src.data(), {w, h}, w * 3, roi, dst.data(), pitch, {ow, oh}, f, f, interp),
                ResampleStatus::Ok);
      // The region is clipped to the image. For {35, 25, 20, 20}, cw = ch = 5, so outW = outH =
      // int(5 x 2.3) = 11.
      const int32_t cw = std::min(roi.width, w - roi.x), ch = std::min(roi.height, h - roi.y);
      const int32_t outW = std::min(ow, static_cast<int32_t>(cw * f + 1e-7));
      const int32_t outH = std::min(oh, static_cast<int32_t>(ch * f + 1e-7));
      for (int32_t y = 0; y < oh; ++y) {
        for (int32_t x = 0; x < pitch; ++x) {
          // Only bytes outside the written rectangle are checked. For the whole image, 40 x 2.3 =
          // 92 and 30 x 2.3 = 69 are both capped to 50 x 45, so only the row padding is tested.
          if (y >= outH || x >= outW * 3) {
            ASSERT_EQ(dst[y * pitch + x], 0x11) << x << "," << y;
          }
        }
      }
    }
  }
}

TEST(Resize, SixteenAndFloatSamples) {
  const int32_t w = 12, h = 10;
  std::vector<uint16_t> src16(w * h * 4);
  std::vector<float> src32(w * h * 4);
  std::mt19937 rng(9);
  for (size_t i = 0; i < src16.size(); ++i) {
    src16[i] = static_cast<uint16_t>(rng());
    // The float image holds exactly the same integer values as the 16-bit one, so the two types
    // can be compared output for output.
    src32[i] = static_cast<float>(src16[i]);
  }
  for (int32_t interp : {kNearest, kLinear, kCubic}) {
    // Factor 1 copies exactly in every type.
    std::vector<uint16_t> out16(src16.size());
    std::vector<float> out32(src32.size());
    // Steps are in bytes: 8 per pixel for four 16-bit samples and 16 per pixel for four floats.
    // Type 1 selects 16-bit samples and type 2 floats.
    ASSERT_EQ(ResizeGeneral(src16.data(), w, h, w * 8, 0, 0, w, h, out16.data(), w * 8, w, h, 1, 1,
                            0, 0, 4, 4, 1, 0, interp, 1),
              ResampleStatus::Ok);
    EXPECT_EQ(out16, src16);
    ASSERT_EQ(ResizeGeneral(src32.data(), w, h, w * 16, 0, 0, w, h, out32.data(), w * 16, w, h, 1,
                            1, 0, 0, 4, 4, 2, 0, interp, 1),
              ResampleStatus::Ok);
    EXPECT_EQ(out32, src32);
    // An enlargement in float agrees with the 16-bit one to rounding (linear: to its
    // 14-bit weights, truncated: up to 4 units per pass).
    const int32_t ow = 29, oh = 23;
    std::vector<uint16_t> big16(ow * oh * 4);
    std::vector<float> big32(ow * oh * 4);
    ASSERT_EQ(ResizeGeneral(src16.data(), w, h, w * 8, 0, 0, w, h, big16.data(), ow * 8, ow, oh,
                            double(ow) / w, double(oh) / h, 0, 0, 4, 4, 1, 0, interp, 1),
              ResampleStatus::Ok);
    ASSERT_EQ(ResizeGeneral(src32.data(), w, h, w * 16, 0, 0, w, h, big32.data(), ow * 16, ow, oh,
                            double(ow) / w, double(oh) / h, 0, 0, 4, 4, 2, 0, interp, 1),
              ResampleStatus::Ok);
    for (size_t i = 0; i < big16.size(); ++i) {
      // The float result is clamped to 0..65535 before it is compared with the 16-bit result.
      const double clamped = std::min(65535.0, std::max(0.0, static_cast<double>(big32[i])));
      ASSERT_NEAR(big16[i], clamped, interp == kLinear ? 10.0 : 1.0) << interp << " " << i;
    }
  }
}

}  // namespace
}  // namespace tomelet
