// Lanczos weights from the precomputed window: one look-up and one interpolation per tap.

#include "resample/core/RowManagers.h"

namespace tomelet {

const float LanczosWindowTable[302] = {
#include "resample/core/LanczosWindow.inc"
};

namespace {
// The window's resolution: entries every 0.01 of distance. Part of the filter's result.
constexpr double kStepsPerUnit = 100.0;
constexpr int kTaps = 6;
}  // namespace

void LanczosWeights(const float* fractions, int32_t count, float* weights) {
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

}  // namespace tomelet
