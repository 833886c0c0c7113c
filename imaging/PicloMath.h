#pragma once
// Float-to-integer conversion for the library's geometry: truncation toward zero, with
// NaN and out-of-range values given defined results instead of undefined behaviour.

#include <algorithm>
#include <cstdint>

namespace tomelet {

// Truncates toward zero; NaN gives 0; magnitudes beyond 2^62 are saturated.
inline int64_t TruncateToInt64(double v) {
  constexpr double kLimit = 4611686018427387904.0;  // 2^62
  if (!(v == v)) return 0;
  return static_cast<int64_t>(std::clamp(v, -kLimit, kLimit));
}

}  // namespace tomelet
