// Cubic passes: the worked values, exact reproduction at whole fractions, rounding and
// clamping.

#include <gtest/gtest.h>

#include <vector>

#include "resample/separable/CubicPasses.h"

namespace tomelet {
namespace {

uint8_t Column8u(float a, float b, float c, float d, float t) {
  uint8_t out = 0;
  CubicColumnPass_8u(&out, 1, t, &a, &b, &c, &d);
  return out;
}

TEST(CubicPasses, WorkedColumnValues) {
  EXPECT_EQ(Column8u(0, 0, 255, 255, 0.5f), 128);     // 127.5
  EXPECT_EQ(Column8u(0, 255, 255, 0, 0.5f), 255);     // 286.875 clamps
  EXPECT_EQ(Column8u(255, 0, 0, 255, 0.5f), 0);       // -31.875 clamps
  EXPECT_EQ(Column8u(10, 20, 30, 40, 0.25f), 23);     // 22.5 rounds up
  EXPECT_EQ(Column8u(0, 100, 200, 50, 0.0f), 100);
  EXPECT_EQ(Column8u(0, 100, 200, 50, 1.0f), 200);
  EXPECT_EQ(Column8u(0, 100, 200, 50, 2.0f), 50);
  EXPECT_EQ(Column8u(0, 100, 200, 50, -1.0f), 0);
  EXPECT_EQ(Column8u(0, 100, 200, 50, -0.5f), 34);
  EXPECT_EQ(Column8u(0, 0, 0, 0, 0.3f), 0);
}

TEST(CubicPasses, NegativeResultsBetweenMinusOneAndZeroBecomeZero) {
  // 0.4 weight on a -1 step: about -0.3.
  EXPECT_EQ(Column8u(0, 0, -1, 0, 0.4f), 0);
  uint16_t out;
  const float a = 70000, b = 70000;
  CubicColumnPass_16u(&out, 1, 0.5f, &a, &b, &a, &b);
  EXPECT_EQ(out, 65535);
}

TEST(CubicPasses, RowPassReproducesSamplesAtWholeFractions) {
  // Pixels of 4 samples; the base pixel is 1 (offset 4).
  const uint8_t src[16] = {0, 10, 20, 30, 100, 110, 120, 130, 200, 210, 220, 230, 50, 60, 70, 80};
  const int32_t offsets[4] = {4, 4, 4, 4};
  const float fractions[4] = {-1.0f, 0.0f, 1.0f, 2.0f};
  float ring[16];
  CubicRowPass_8u_C4(src, 4, offsets, fractions, ring);
  for (int j = 0; j < 4; ++j) {
    for (int s = 0; s < 4; ++s) EXPECT_EQ(ring[4 * j + s], src[4 * j + s]) << j << " " << s;
  }
  // t = 0.5 gives (-P-1 + 9 P0 + 9 P1 - P2) / 16.
  const float half[1] = {0.5f};
  CubicRowPass_8u_C1(src, 1, offsets, half, ring);
  EXPECT_EQ(ring[0], (-30 + 9 * 100 + 9 * 110 - 120) / 16.0f);  // samples 3 to 6
}

TEST(CubicPasses, ThreeOfFourSamples) {
  // C3 row pass at a stride of 4 ignores sample 3 and packs 3 floats per pixel.
  std::vector<uint8_t> src(16);
  for (int i = 0; i < 16; ++i) src[i] = static_cast<uint8_t>(i % 4 == 3 ? 255 : i * 5);
  const int32_t offsets[1] = {4};
  const float fraction[1] = {0.0f};
  float ring[4] = {-1, -1, -1, -1};
  CubicRowPass_8u_C3(src.data(), 1, 4, offsets, fraction, ring);
  EXPECT_EQ(std::vector<float>(ring, ring + 4), (std::vector<float>{20, 25, 30, -1}));
  // The C3in4 column pass leaves every fourth destination sample.
  const float r[6] = {1, 2, 3, 4, 5, 6};
  uint8_t out[8] = {0, 0, 0, 41, 0, 0, 0, 42};
  CubicColumnPass_8u_C3in4(out, 2, 0.0f, r, r, r, r);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 8), (std::vector<uint8_t>{1, 2, 3, 41, 4, 5, 6, 42}));
  float fout[8] = {0, 0, 0, 9, 0, 0, 0, 9};
  CubicColumnPass_32f_C3in4(fout, 2, 0.0f, r, r, r, r);
  EXPECT_EQ(std::vector<float>(fout, fout + 8), (std::vector<float>{1, 2, 3, 9, 4, 5, 6, 9}));
}

TEST(CubicPasses, HalfAndJustBelowHalfRoundUp) {
  // Two rows 0 and 1 at t = 0.5 between them: 0.5 exactly.
  EXPECT_EQ(Column8u(0, 0, 1, 1, 0.5f), 1);
  // Rising through 0.5 with slope 1.5: a position 2^-25 early gives about 0.5 - 4.5e-8,
  // within the bias, so it still rounds up; 2^-23 early (about 0.5 - 1.8e-7) does not.
  EXPECT_EQ(Column8u(0, 0, 1, 1, 0.5f - 0x1p-25f), 1);
  EXPECT_EQ(Column8u(0, 0, 1, 1, 0.5f - 0x1p-23f), 0);
}

TEST(CubicPasses, ZeroLengthWritesNothing) {
  uint8_t out[2] = {5, 5};
  const float r[2] = {};
  CubicColumnPass_8u(out, 0, 0.5f, r, r, r, r);
  CubicColumnPass_8u_C3in4(out, 0, 0.5f, r, r, r, r);
  EXPECT_EQ(out[0], 5);
  EXPECT_EQ(out[1], 5);
}

}  // namespace
}  // namespace tomelet
