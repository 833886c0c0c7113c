#pragma once
// Where the column runs of a Lanczos row pass begin, shared by every class: a column's
// run follows from its offset (centre pixel p times the pixel stride s), compared with
// these offsets in 64 bits so that a far-right edge cannot wrap.

#include <cstdint>

namespace tomelet {

struct LanczosRuns {
  int64_t interiorStart;  // run 3 takes offsets from here ...
  int64_t rightEdge3;     // ... up to here (exclusive); run 4 takes p = b - 3
  int64_t rightEdge2;     // run 5: p = b - 2
  int64_t rightEdge1;     // run 6: p = b - 1, the last pixel ever read
  // Outside the callers' guarantees (too few pixels right of the left-edge runs) no
  // column is computed, rather than read outside the row. The interior start keeps
  // centres left of where all six taps exist out of run 3 as well.
  bool usable;

  LanczosRuns(int32_t stride, int32_t leftAvailable, int32_t sourceColumns) {
    constexpr int64_t kNone = INT64_MIN;
    const int64_t s = stride;
    const int64_t b = sourceColumns;
    usable = !(b < 1 || (leftAvailable == 0 && b < 5) || (leftAvailable == 1 && b < 4));
    interiorStart = leftAvailable <= 0 ? 2 * s : (leftAvailable == 1 ? s : 0);
    rightEdge3 = b >= 3 ? (b - 3) * s : kNone;
    rightEdge2 = b >= 2 ? (b - 2) * s : kNone;
    rightEdge1 = (b - 1) * s;
  }
};

}  // namespace tomelet
