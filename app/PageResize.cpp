#include "app/PageResize.h"

#include <algorithm>

namespace tomelet {

SPageSize FitIntoBox(uint32_t sourceWidth, uint32_t sourceHeight, int boxWidth, int boxHeight) {
  // Ratios in double precision and truncation toward zero, as pages have always been
  // sized: 40 x 29 in 1280 x 960 gives 927 rows, not 928.
  double t = static_cast<double>(sourceWidth) / static_cast<double>(sourceHeight);
  double g = static_cast<double>(boxWidth) / static_cast<double>(boxHeight);
  double w = boxWidth, h = boxHeight;
  if (g < t) h = static_cast<double>(boxWidth) / t;
  else if (g > t) w = t * static_cast<double>(boxHeight);
  // w and h lie in [0, box side]; a page far narrower than the box keeps one pixel.
  SPageSize size;
  size.width = std::max(1, static_cast<int>(std::min(w, static_cast<double>(boxWidth))));
  size.height = std::max(1, static_cast<int>(std::min(h, static_cast<double>(boxHeight))));
  return size;
}

}  // namespace tomelet
