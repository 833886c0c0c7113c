// Lanczos weights from the window table.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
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

// Entry i is the float nearest L(i / 100), L(x) = 3 sin(pi x) sin(pi x / 3) / (pi x)^2,
// worked out here in long double (zero at 1, 2 and 3 exactly, where sin(pi x) is).
TEST(LanczosWindowTable, EveryEntryIsTheNearestFloatToTheWindow) {
  const long double pi = 3.141592653589793238462643383279502884L;
  for (int i = 0; i <= 300; ++i) {
    float want = 0.0f;
    if (i == 0) {
      want = 1.0f;
    } else if (i % 100 != 0) {
      const long double x = i / 100.0L;
      want = static_cast<float>(3 * std::sin(pi * x) * std::sin(pi * x / 3) / ((pi * x) * (pi * x)));
    }
    uint32_t got, expected;
    std::memcpy(&got, &LanczosWindowTable[i], 4);
    std::memcpy(&expected, &want, 4);
    EXPECT_EQ(got, expected) << "entry " << i << ": " << LanczosWindowTable[i] << " against " << want;
  }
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


// ---- Classes 1-5 ---------------------------------------------------------------------------

// Classes 2-5 in single precision, step by step: distances (-f - 2) + i; p = 100 x min(|d|, 3)
// and linear interpolation between entries m and m + 1 of the table; the sum in the order
// w0 w1 w3 w2 w4 w5; each weight divided by it.
void SinglePrecisionModel(float f, const float* table, float out[6]) {
  float w[6];
  for (int i = 0; i < 6; ++i) {
    const float d = (-f - 2.0f) + static_cast<float>(i);
    const float distance = d < 0.0f ? -d : d;
    const float p = 100.0f * std::min(distance, 3.0f);
    const int m = static_cast<int>(p);
    const float lo = table[m], hi = table[m + 1];
    const float step = p - static_cast<float>(m);
    w[i] = lo + step * (hi - lo);
  }
  float sum = w[0] + w[1];
  sum = sum + w[3];
  sum = sum + w[2];
  sum = sum + w[4];
  sum = sum + w[5];
  for (int i = 0; i < 6; ++i) out[i] = w[i] / sum;
}

using WithTable = void (*)(const float*, int32_t, float*, const float*);
const WithTable kSingleClasses[] = {&LanczosWeights_Sse2, &LanczosWeights_Sse3,
                                    &LanczosWeights_Ssse3, &LanczosWeights_Sse41};

std::vector<float> SweepOfFractions() {
  std::vector<float> f = {-1e-7f, 0.0f, 1e-7f, 0.01f, 0.25f, 0.5f, 0.75f, 0.99f, 0.999999f};
  for (int k = 0; k < 997; ++k) f.push_back(static_cast<float>(k) / 997.0f + 1e-4f * (k % 7));
  return f;
}

TEST(LanczosWeightsClasses, ClassOneIsClassZero) {
  const std::vector<float> f = SweepOfFractions();
  std::vector<float> a(6 * f.size()), b(6 * f.size(), 7.0f);
  LanczosWeights(f.data(), static_cast<int32_t>(f.size()), a.data());
  LanczosWeights_Sse(f.data(), static_cast<int32_t>(f.size()), b.data());
  EXPECT_EQ(a, b);
}

TEST(LanczosWeightsClasses, SinglePrecisionClassesFollowTheirModelAndStayNearClassZero) {
  const std::vector<float> f = SweepOfFractions();
  const int32_t n = static_cast<int32_t>(f.size());
  std::vector<float> reference(6 * f.size());
  LanczosWeights(f.data(), n, reference.data());
  for (WithTable weights : kSingleClasses) {
    std::vector<float> got(6 * f.size(), 7.0f);
    weights(f.data(), n, got.data(), LanczosWindowTable);
    for (int32_t j = 0; j < n; ++j) {
      float model[6];
      SinglePrecisionModel(f[j], LanczosWindowTable, model);
      for (int i = 0; i < 6; ++i) {
        ASSERT_EQ(got[6 * j + i], model[i]) << "fraction " << f[j] << " tap " << i;
        ASSERT_NEAR(got[6 * j + i], reference[6 * j + i], 3e-7) << f[j] << " tap " << i;
      }
    }
    // Fraction 0 is an exact copy of the base sample in every class.
    const float zero = 0.0f;
    float w[6];
    weights(&zero, 1, w, LanczosWindowTable);
    EXPECT_EQ(std::vector<float>(w, w + 6), (std::vector<float>{0, 0, 1, 0, 0, 0}));
  }
}

TEST(LanczosWeightsClasses, SinglePrecisionClassesReadTheTableTheyAreGiven) {
  // A flat window makes every tap weigh the same; entry 301 is read with factor 0.
  std::vector<float> flat(302, 2.0f);
  const float f = 0.3f;
  for (WithTable weights : kSingleClasses) {
    float w[6];
    weights(&f, 1, w, flat.data());
    for (float v : w) EXPECT_FLOAT_EQ(v, 1.0f / 6.0f);
    // Count 0 writes nothing.
    std::vector<float> untouched(6, 42.0f);
    weights(&f, 0, untouched.data(), LanczosWindowTable);
    for (float v : untouched) EXPECT_EQ(v, 42.0f);
  }
}

}  // namespace
}  // namespace tomelet
