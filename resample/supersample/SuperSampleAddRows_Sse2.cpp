// Column-sum helpers of the SSE2, SSE3, SSSE3 and SSE4.1 classes: one implementation, the
// band walked one column block at a time (see SuperSampleAddRows.h). Block widths fill
// whole 16-byte vectors of 32-bit sums: 8 columns of one-channel integers, 16 of floats,
// one vector per pixel of four-sample pixels, three per four three-sample pixels.

#include <cstdint>

#include "resample/supersample/SuperSampleAddRows.h"

namespace tomelet {

using supersample::AddBandByBlocks;

#define TOMELET_BLOCKED_ROWS(T, E, name, stride, block, doubleTail)                          \
  TOMELET_SUPERSAMPLE_ADD_ROWS(T, E, name) {                                                 \
    AddBandByBlocks(srcRow, srcStep, srcColumns, rows, accumulator, stride, stride, block,   \
                    doubleTail);                                                             \
  }
// C3: block3 pixels at a stride of 3, block4 at a stride of 4.
#define TOMELET_BLOCKED_ROWS_C3(T, E, name, block3, block4)                                  \
  TOMELET_SUPERSAMPLE_ADD_ROWS_C3(T, E, name) {                                              \
    AddBandByBlocks(srcRow, srcStep, srcColumns, rows, accumulator, channels, 3,             \
                    channels == 3 ? (block3) : (block4), false);                             \
  }
#define TOMELET_BLOCKED_ROWS_CLASS(sfx)                                                      \
  TOMELET_BLOCKED_ROWS(uint8_t, uint32_t, SuperSampleAddRows_8u_C1##sfx, 1, 8, false)        \
  TOMELET_BLOCKED_ROWS(uint8_t, uint32_t, SuperSampleAddRows_8u_C4##sfx, 4, 2, false)        \
  TOMELET_BLOCKED_ROWS_C3(uint8_t, uint32_t, SuperSampleAddRows_8u_C3##sfx, 4, 2)            \
  TOMELET_BLOCKED_ROWS(uint16_t, uint32_t, SuperSampleAddRows_16u_C1##sfx, 1, 8, false)      \
  TOMELET_BLOCKED_ROWS(uint16_t, uint32_t, SuperSampleAddRows_16u_C4##sfx, 4, 2, false)      \
  TOMELET_BLOCKED_ROWS_C3(uint16_t, uint32_t, SuperSampleAddRows_16u_C3##sfx, 4, 2)          \
  TOMELET_BLOCKED_ROWS(float, float, SuperSampleAddRows_32f_C1##sfx, 1, 16, true)            \
  TOMELET_BLOCKED_ROWS(float, float, SuperSampleAddRows_32f_C4##sfx, 4, 4, false)            \
  TOMELET_BLOCKED_ROWS_C3(float, float, SuperSampleAddRows_32f_C3##sfx, 4, 4)

TOMELET_BLOCKED_ROWS_CLASS(_Sse2)
TOMELET_BLOCKED_ROWS_CLASS(_Sse3)
TOMELET_BLOCKED_ROWS_CLASS(_Ssse3)
TOMELET_BLOCKED_ROWS_CLASS(_Sse41)

#undef TOMELET_BLOCKED_ROWS_CLASS
#undef TOMELET_BLOCKED_ROWS_C3
#undef TOMELET_BLOCKED_ROWS

}  // namespace tomelet
