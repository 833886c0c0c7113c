#include "app/PageResize.h"

#include <algorithm>

#include "resample/support/Support.h"

namespace tomelet {

SPageSize FitIntoBox(uint32_t sourceWidth, uint32_t sourceHeight, int boxWidth, int boxHeight) {
  // Ratios in double precision and truncation toward zero, as pages have always been
  // sized: 40 x 29 in 1280 x 960 gives 927 rows, not 928.
  double t = static_cast<double>(sourceWidth) / static_cast<double>(sourceHeight);
  double g = static_cast<double>(boxWidth) / static_cast<double>(boxHeight);
  double w = boxWidth, h = boxHeight;
  if (g < t) h = static_cast<double>(boxWidth) / t;
  else if (g > t) w = t * static_cast<double>(boxHeight);
  // A page far narrower or lower than the box keeps one pixel.
  SPageSize size;
  size.width = std::clamp(TruncateToInt32(w), 1, std::max(1, boxWidth));
  size.height = std::clamp(TruncateToInt32(h), 1, std::max(1, boxHeight));
  return size;
}

}  // namespace tomelet
