// Cubic passes: the worked values, exact reproduction at whole fractions, rounding and
// clamping.

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>
#include <type_traits>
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

namespace tomelet {
namespace {

// The passes handle pixels and samples in groups; a single pixel or sample takes the
// one-at-a-time path. Both must agree to the bit, for every type and layout.
template <typename T>
void ExpectRowPassesAgree(uint32_t seed) {
  std::mt19937 rng(seed);
  const int32_t width = 37;
  std::vector<T> src(4 * 64);
  for (auto& v : src) {
    if constexpr (std::is_same_v<T, float>) {
      v = static_cast<float>(rng() % 100000) / 7.0f - 5000.0f;
    } else {
      v = static_cast<T>(rng() % (std::is_same_v<T, uint8_t> ? 256 : 65536));
    }
  }
  std::vector<int32_t> pixels(width);
  std::vector<float> fractions(width);
  const float edges[] = {-1.0f, 0.0f, 1.0f, 2.0f, -1e-7f, 0.5f};
  for (int32_t j = 0; j < width; ++j) {
    pixels[j] = 1 + static_cast<int32_t>(rng() % 58);
    fractions[j] = j < 6 ? edges[j] : static_cast<float>(rng() % 30001) / 10000.0f - 1.0f;
  }
  // Layouts: 1 = C1, 3 = C3 at stride 3, 4 = C4, 5 = C3 at stride 4.
  for (int32_t layout : {1, 3, 4, 5}) {
    const int32_t stride = layout == 5 ? 4 : layout;
    std::vector<int32_t> offsets(width);
    for (int32_t j = 0; j < width; ++j) offsets[j] = pixels[j] * stride;
    const int32_t samples = layout == 5 ? 3 : layout;
    std::vector<float> whole(width * samples), single(width * samples);
    auto pass = [&](int32_t n, int32_t j, float* out) {
      if constexpr (std::is_same_v<T, uint8_t>) {
        if (layout == 4) CubicRowPass_8u_C4(src.data(), n, &offsets[j], &fractions[j], out);
        if (layout == 3 || layout == 5) {
          CubicRowPass_8u_C3(src.data(), n, stride, &offsets[j], &fractions[j], out);
        }
        if (layout == 1) CubicRowPass_8u_C1(src.data(), n, &offsets[j], &fractions[j], out);
      } else if constexpr (std::is_same_v<T, uint16_t>) {
        if (layout == 4) CubicRowPass_16u_C4(src.data(), n, &offsets[j], &fractions[j], out);
        if (layout == 3 || layout == 5) {
          CubicRowPass_16u_C3(src.data(), n, stride, &offsets[j], &fractions[j], out);
        }
        if (layout == 1) CubicRowPass_16u_C1(src.data(), n, &offsets[j], &fractions[j], out);
      } else {
        if (layout == 4) CubicRowPass_32f_C4(src.data(), n, &offsets[j], &fractions[j], out);
        if (layout == 3 || layout == 5) {
          CubicRowPass_32f_C3(src.data(), n, stride, &offsets[j], &fractions[j], out);
        }
        if (layout == 1) CubicRowPass_32f_C1(src.data(), n, &offsets[j], &fractions[j], out);
      }
    };
    pass(width, 0, whole.data());
    for (int32_t j = 0; j < width; ++j) pass(1, j, &single[j * samples]);
    ASSERT_EQ(0, std::memcmp(whole.data(), single.data(), whole.size() * sizeof(float)))
        << "layout " << layout;
  }
}

TEST(CubicPasses, GroupedRowPassesMatchOnePixelAtATime) {
  for (uint32_t seed = 1; seed <= 20; ++seed) {
    ExpectRowPassesAgree<uint8_t>(seed);
    ExpectRowPassesAgree<uint16_t>(seed);
    ExpectRowPassesAgree<float>(seed);
  }
}

TEST(CubicPasses, GroupedColumnPassMatchesOneSampleAtATime) {
  std::mt19937 rng(77);
  const int32_t length = 103;
  std::vector<float> rings(4 * length);
  for (auto& v : rings) v = static_cast<float>(rng() % 400000) / 1000.0f - 60.0f;
  // Values at the edges of the clamp and of the conversion.
  const float specials[] = {0.0f, 255.0f, 255.4999f, 254.5f, -0.5f, 1e30f, -1e30f,
                            std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity(), 3e9f};
  for (int i = 0; i < 10; ++i) rings[3 * length + 40 + i] = rings[length + 60 + i] = specials[i];
  for (float t : {-1.0f, -0.3f, 0.0f, 0.25f, 0.5f, 0.77f, 1.0f, 1.5f, 2.0f}) {
    const float* r[4] = {&rings[0], &rings[length], &rings[2 * length], &rings[3 * length]};
    std::vector<uint8_t> whole(length), single(length);
    CubicColumnPass_8u(whole.data(), length, t, r[0], r[1], r[2], r[3]);
    for (int32_t x = 0; x < length; ++x) {
      CubicColumnPass_8u(&single[x], 1, t, r[0] + x, r[1] + x, r[2] + x, r[3] + x);
    }
    ASSERT_EQ(whole, single) << t;
  }
}

}  // namespace
}  // namespace tomelet
