// Lanczos weights from the precomputed window: one look-up and one interpolation per tap.

#include <cmath>

#include "resample/core/RowManagers.h"

namespace tomelet {

const float LanczosWindowTable[302] = {
#include "resample/core/LanczosWindow.inc"
};

namespace {
// The window's resolution: entries every 0.01 of distance. Part of the filter's result.
constexpr double kStepsPerUnit = 100.0;
constexpr int kTaps = 6;

inline void WeightsInDouble(const float* fractions, int32_t count, float* weights) {
  for (int32_t j = 0; j < count; ++j) {
    const double f = fractions[j];
    float* w = weights + static_cast<int64_t>(j) * kTaps;
    double sum = 0.0;
    double d = -2.0 - f;
    for (int i = 0; i < kTaps; ++i, d += 1.0) {
      double value = 0.0;
      if (d > -3.0 && d < 3.0) {
        const double p = kStepsPerUnit * (d < 0 ? -d : d);
        const int32_t m = TruncateToInt32(p);
        const double lo = LanczosWindowTable[m];
        const double hi = LanczosWindowTable[m + 1];
        value = lo + (p - m) * (hi - lo);
      }
      w[i] = static_cast<float>(value);
      sum += value;
    }
    for (int i = 0; i < kTaps; ++i) w[i] = static_cast<float>(w[i] / sum);
  }
}

// Every step in float. A distance of 3 or more is clamped to 3 instead of being tested: it
// reads entry 300 (0) and entry 301 with factor 0. A NaN distance clamps to 3 as well.
inline void WeightsInSingle(const float* fractions, int32_t count, float* weights,
                            const float* table) {
  for (int32_t j = 0; j < count; ++j) {
    const float first = -fractions[j] - 2.0f;
    float w[kTaps];
    for (int i = 0; i < kTaps; ++i) {
      const float d = first + static_cast<float>(i);
      const float a = std::fabs(d);
      const float p = 100.0f * (a < 3.0f ? a : 3.0f);
      const int32_t m = TruncateFloatToInt32(p);
      const float lo = table[m];
      const float hi = table[m + 1];
      w[i] = lo + (p - static_cast<float>(m)) * (hi - lo);
    }
    const float sum = ((((w[0] + w[1]) + w[3]) + w[2]) + w[4]) + w[5];
    float* out = weights + static_cast<int64_t>(j) * kTaps;
    for (int i = 0; i < kTaps; ++i) out[i] = w[i] / sum;
  }
}

}  // namespace

void LanczosWeights(const float* fractions, int32_t count, float* weights) {
  WeightsInDouble(fractions, count, weights);
}

void LanczosWeights_Sse(const float* fractions, int32_t count, float* weights) {
  WeightsInDouble(fractions, count, weights);
}

void LanczosWeights_Sse2(const float* fractions, int32_t count, float* weights,
                         const float* table) {
  WeightsInSingle(fractions, count, weights, table);
}
void LanczosWeights_Sse3(const float* fractions, int32_t count, float* weights,
                         const float* table) {
  WeightsInSingle(fractions, count, weights, table);
}
void LanczosWeights_Ssse3(const float* fractions, int32_t count, float* weights,
                          const float* table) {
  WeightsInSingle(fractions, count, weights, table);
}
void LanczosWeights_Sse41(const float* fractions, int32_t count, float* weights,
                          const float* table) {
  WeightsInSingle(fractions, count, weights, table);
}

}  // namespace tomelet
