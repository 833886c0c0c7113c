// Lanczos weights from the window table.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "resample/core/RowManagers.h"

namespace tomelet {
namespace {

std::vector<float> Weights(float fraction) {
  std::vector<float> w(6);
  LanczosWeights(&fraction, 1, w.data());
  return w;
}

TEST(LanczosWindowTable, Endpoints) {
  EXPECT_EQ(LanczosWindowTable[0], 1.0f);
  EXPECT_EQ(LanczosWindowTable[100], 0.0f);
  EXPECT_EQ(LanczosWindowTable[200], 0.0f);
  EXPECT_EQ(LanczosWindowTable[300], 0.0f);
  EXPECT_EQ(LanczosWindowTable[301], 0.0f);
  // L(0.5) = 3 sin(pi/2) sin(pi/6) / (pi/2)^2 = 6 / pi^2
  EXPECT_FLOAT_EQ(LanczosWindowTable[50], static_cast<float>(6.0 / (M_PI * M_PI)));
  EXPECT_LT(LanczosWindowTable[150], 0.0f);
}

TEST(LanczosWeights, WorkedFractions) {
  struct Case {
    float fraction;
    double expected[6];
  };
  const Case cases[] = {
      {0.0f, {0, 0, 1, 0, 0, 0}},
      {0.5f, {0.02446, -0.13587, 0.61141, 0.61141, -0.13587, 0.02446}},
      {0.25f, {0.03011, -0.13327, 0.89277, 0.27101, -0.06800, 0.00738}},
      {0.75f, {0.00738, -0.06800, 0.27101, 0.89277, -0.13327, 0.03011}},
  };
  for (const Case& c : cases) {
    const std::vector<float> w = Weights(c.fraction);
    double sum = 0;
    for (int i = 0; i < 6; ++i) {
      EXPECT_NEAR(w[i], c.expected[i], 6e-6) << c.fraction << " tap " << i;
      sum += w[i];
    }
    EXPECT_NEAR(sum, 1.0, 1e-6);
  }
  // Fraction 0 is an exact copy of the base sample.
  EXPECT_EQ(Weights(0.0f)[2], 1.0f);
  // 0.5 is symmetric to the bit.
  const std::vector<float> half = Weights(0.5f);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(half[i], half[5 - i]);
}

TEST(LanczosWeights, SecondLobeIsNegativeAndTapsPastThreeAreZero) {
  for (float f = 0.01f; f < 1.0f; f += 0.07f) {
    const std::vector<float> w = Weights(f);
    EXPECT_LT(w[1], 0.0f) << f;
    EXPECT_LT(w[4], 0.0f) << f;
  }
  // A fraction just below 0 puts the last tap just past distance 3.
  EXPECT_EQ(Weights(-1e-7f)[5], 0.0f);
}

TEST(LanczosWeights, CountZeroLeavesWeightsUntouched) {
  float fraction = 0.3f;
  std::vector<float> w(6, 42.0f);
  LanczosWeights(&fraction, 0, w.data());
  LanczosWeights(&fraction, -1, w.data());
  for (float v : w) EXPECT_EQ(v, 42.0f);
}

TEST(LanczosWeights, SeveralPositionsAtOnce) {
  const float fractions[3] = {0.0f, 0.25f, 0.5f};
  std::vector<float> all(18);
  LanczosWeights(fractions, 3, all.data());
  for (int j = 0; j < 3; ++j) {
    const std::vector<float> one = Weights(fractions[j]);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(all[6 * j + i], one[i]);
  }
}

}  // namespace
}  // namespace tomelet
