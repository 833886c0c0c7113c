#pragma once
// Row managers that only record what the driver hands them, for watching the driver.

#include <cstdint>
#include <vector>

#include "resample/core/RowManagers.h"

namespace tomelet {

struct SpyCall {
  char family = 0;  // 'N', 'L', 'C', 'Z' (Lanczos)
  int group = -1;   // index within the table: 0 C1 / 1 Cn (/ 2 C4 for nearest, 3 C3)
  int slot = -1;    // sample type slot
  const void* src = nullptr;
  void* dst = nullptr;
  int32_t srcStep = 0, dstStep = 0, dstWidth = 0, dstHeight = 0;
  std::vector<int32_t> rowOffsets, colOffsets;
  std::vector<uint16_t> rowWeights16;
  std::vector<WeightPair> colWeightPairs;
  std::vector<float> rowFloats, colFloats;  // linear 32f weights, cubic fractions, Lanczos weights
  std::vector<const void*> rings;
  int32_t leftAvailable = -1, topAvailable = -1, sourceColumns = -1, sourceRows = -1;
  int32_t verticalEnlarge = -1;
  int32_t channels = -1, layout = -1;
};

// Calls made since the last Reset.
std::vector<SpyCall>& SpyCalls();
// A class whose every nearest, linear, cubic and Lanczos slot is a spy.
const ResampleClassMembers& SpyMembers();
// The same, with every slot empty.
const ResampleClassMembers& EmptyMembers();

}  // namespace tomelet
