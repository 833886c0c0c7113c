// Linear row and column passes: the fixed-point arithmetic and its edges.

#include <gtest/gtest.h>

#include <vector>

#include "resample/separable/LinearPasses.h"

namespace tomelet {
namespace {

// Pins the class 0 linear passes to values that can be traced by hand. It covers the 8u, 16u and
// 16s fixed-point rounding, pairs weighted wholly to one side, 16-bit extremes, and the C3 row
// pass at a 4-sample stride with the C3in4 column pass that skips sample 3. It also covers double
// intermediates for float and empty runs. Each test calls the passes directly on one- or two-pixel
// buffers, so every expected number follows from the arithmetic shown.
TEST(LinearPasses, WorkedExample8u) {
  const uint8_t src[2] = {10, 20};
  const int32_t offsets[1] = {0};
  const WeightPair weights[1] = {{12288, 4096}};
  int16_t ring[1] = {};
  LinearRowPass_8u_C1(src, 1, offsets, weights, ring);
  EXPECT_EQ(ring[0], 800);  // 12.5 x 64
  const int16_t lower[1] = {1600};
  uint8_t out[1] = {};
  LinearColumnPass_8u(out, 1, 8192, ring, lower);
  // 800 and 1600 at 8192 sum to 19660800, and adding 0x80000 then shifting by 20 gives 19, which
  // is 18.75 rounded.
  EXPECT_EQ(out[0], 19);
}

TEST(LinearPasses, EndPairsReproduceOneSide) {
  const uint8_t src[8] = {0, 255, 7, 9, 200, 1, 2, 3};
  const int32_t offsets[1] = {0};
  int16_t ring[4];
  const WeightPair left[1] = {{16384, 0}};
  LinearRowPass_8u_C4(src, 1, offsets, left, ring);
  // The weight (16384, 0) copies pixel 0, samples 0 to 3, times 64.
  EXPECT_EQ(std::vector<int16_t>(ring, ring + 4), (std::vector<int16_t>{0, 255 * 64, 7 * 64, 9 * 64}));
  const WeightPair right[1] = {{0, 16384}};
  LinearRowPass_8u_C4(src, 1, offsets, right, ring);
  // The weight (0, 16384) copies pixel 1, that is 200, 1, 2 and 3, times 64.
  EXPECT_EQ(std::vector<int16_t>(ring, ring + 4),
            (std::vector<int16_t>{200 * 64, 64, 2 * 64, 3 * 64}));
  // All 255 stays 255 through both passes; a row weight of 0 gives the upper row.
  const int16_t full[4] = {16320, 16320, 16320, 16320};
  const int16_t zero[4] = {0, 0, 0, 0};
  uint8_t out[4];
  // 16320 x 16384 + 0x80000, shifted by 20, gives 255.
  LinearColumnPass_8u(out, 4, 0, full, zero);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 4), std::vector<uint8_t>(4, 255));
  LinearColumnPass_8u(out, 4, 16384, full, zero);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 4), std::vector<uint8_t>(4, 0));
  // Lower row divided by 64 and rounded half up: 32 / 64 = 0.5 -> 1.
  const int16_t half[1] = {32};
  LinearColumnPass_8u(out, 1, 16384, zero, half);
  EXPECT_EQ(out[0], 1);
}

TEST(LinearPasses, SignedRoundsHalfUp) {
  const int16_t src[2] = {-3, -2};
  const int32_t offsets[1] = {0};
  const WeightPair weights[1] = {{8192, 8192}};
  int16_t ring[1];
  LinearRowPass_16s_C1(src, 1, offsets, weights, ring);
  EXPECT_EQ(ring[0], -2);  // -2.5 -> -2
  const int16_t upper[1] = {-3}, lower[1] = {-2};
  int16_t out[1];
  // 8192 x -3 + 8192 x -2 + 8192 = -32768, and >> 14 gives -2.
  LinearColumnPass_16s(out, 1, 8192, upper, lower);
  EXPECT_EQ(out[0], -2);
  const int16_t up2[1] = {2}, low2[1] = {3};
  LinearColumnPass_16s(out, 1, 8192, up2, low2);
  EXPECT_EQ(out[0], 3);  // 2.5 -> 3
}

TEST(LinearPasses, SixteenBitExtremesStayInRange) {
  const uint16_t src[2] = {65535, 65535};
  const int32_t offsets[1] = {0};
  const WeightPair weights[1] = {{1, 16383}};
  uint16_t ring[1];
  // 65535 x 16384 + 8192, shifted by 14, gives 65535.5 truncated to 65535, so the result does not
  // wrap past the 16-bit range.
  LinearRowPass_16u_C1(src, 1, offsets, weights, ring);
  EXPECT_EQ(ring[0], 65535);
  uint16_t out[1];
  // With the same ring as upper and lower, any row weight returns that value.
  LinearColumnPass_16u(out, 1, 5000, ring, ring);
  EXPECT_EQ(out[0], 65535);
}

TEST(LinearPasses, ThreeOfFourSamples) {
  // C3 row pass with channels 4: the right pixel is 4 samples on, ring keeps 3 per pixel.
  const uint8_t src[8] = {10, 20, 30, 99, 50, 60, 70, 99};
  const int32_t offsets[2] = {0, 0};
  const WeightPair weights[2] = {{8192, 8192}, {16384, 0}};
  int16_t ring[6];
  // Pixel 0 halves 10 and 50, 20 and 60, 30 and 70 to 30, 40 and 50. Pixel 1 takes pixel 0's 10,
  // 20 and 30. The 99s at sample 3 never enter the ring.
  LinearRowPass_8u_C3(src, 2, 4, offsets, weights, ring);
  EXPECT_EQ(std::vector<int16_t>(ring, ring + 6),
            (std::vector<int16_t>{30 * 64, 40 * 64, 50 * 64, 10 * 64, 20 * 64, 30 * 64}));
  // C3in4 column pass leaves sample 3 of every pixel.
  uint8_t out[8] = {1, 1, 1, 77, 1, 1, 1, 88};
  // A row weight of 0 returns the upper ring divided by 64.
  LinearColumnPass_8u_C3in4(out, 2, 0, ring, ring);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 8),
            (std::vector<uint8_t>{30, 40, 50, 77, 10, 20, 30, 88}));
  float fout[8] = {0, 0, 0, -1, 0, 0, 0, -2};
  const float fring[6] = {1, 2, 3, 4, 5, 6};
  // Upper and lower are the same ring, so the weight drops out. fout[4], pixel 1 sample 0, gets
  // fring[3] = 4.
  LinearColumnPass_32f_C3in4(fout, 2, 0.25f, fring, fring);
  EXPECT_EQ(fout[3], -1.0f);
  EXPECT_EQ(fout[7], -2.0f);
  EXPECT_EQ(fout[4], 4.0f);
}

TEST(LinearPasses, FloatUsesDoubleIntermediates) {
  const float src[2] = {1.0f, 1.0f + 1.0f / 1024};
  const int32_t offsets[1] = {0};
  const float t[1] = {0.1f};
  float ring[1];
  LinearRowPass_32f_C1(src, 1, offsets, t, ring);
  const double p0 = src[0], p1 = src[1];
  // The expected value is the double computation, rounded once to float.
  EXPECT_EQ(ring[0], static_cast<float>(p0 + (p1 - p0) * static_cast<double>(t[0])));
  const float u[1] = {0.3f}, l[1] = {0.7f};
  float out[1];
  LinearColumnPass_32f(out, 1, 0.3f, u, l);
  const double w = 0.3f;
  EXPECT_EQ(out[0], static_cast<float>(w * static_cast<double>(l[0]) +
                                       (1.0 - w) * static_cast<double>(u[0])));
}

// Neither a count of 0 nor a width of -1 may touch the four 9s.
TEST(LinearPasses, ZeroLengthWritesNothing) {
  uint8_t out[4] = {9, 9, 9, 9};
  const int16_t ring[4] = {};
  LinearColumnPass_8u(out, 0, 0, ring, ring);
  LinearColumnPass_8u_C3in4(out, -1, 0, ring, ring);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 4), std::vector<uint8_t>(4, 9));
}

}  // namespace
}  // namespace tomelet
