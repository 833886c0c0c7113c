#pragma once
// The size a page takes in the resize box: the largest that fits with the page's
// aspect ratio kept (a small page is enlarged), never below 1 x 1.

#include <cstdint>

namespace tomelet {

struct SPageSize {
  int width = 0;
  int height = 0;
};

// boxWidth and boxHeight of at least 1; a source side of 0 gives the box.
SPageSize FitIntoBox(uint32_t sourceWidth, uint32_t sourceHeight, int boxWidth, int boxHeight);

}  // namespace tomelet
