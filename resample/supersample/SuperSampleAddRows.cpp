// Column-sum helpers of the generic and SSE classes (see SuperSampleAddRows.h).

#include <cstdint>

#include "resample/supersample/SuperSampleAddRows.h"

namespace tomelet {

// Defines a helper that passes the pixel stride as both stride and summed count, so every sample
// of every pixel is added: stride 1 for C1 and 4 for C4. AddBand then walks the row in 3072-entry
// chunks, adding up to four rows per visit.
#define TOMELET_ADD_ROWS(T, E, name, stride)                                       \
  TOMELET_SUPERSAMPLE_ADD_ROWS(T, E, name) {                                       \
    supersample::AddBand(srcRow, srcStep, srcColumns, rows, accumulator, stride, stride); \
  }
// Here the stride is the caller's channels (3 or 4) while the summed count stays 3, so with
// channels 4 the fourth entry of each pixel keeps its value.
#define TOMELET_ADD_ROWS_C3(T, E, name)                                            \
  TOMELET_SUPERSAMPLE_ADD_ROWS_C3(T, E, name) {                                    \
    supersample::AddBand(srcRow, srcStep, srcColumns, rows, accumulator, channels, 3); \
  }

// The SSE class's helpers are the generic ones a second time.
#define TOMELET_ADD_ROWS_CLASS(sfx)                                          \
  TOMELET_ADD_ROWS(uint8_t, uint32_t, SuperSampleAddRows_8u_C1##sfx, 1)      \
  TOMELET_ADD_ROWS(uint8_t, uint32_t, SuperSampleAddRows_8u_C4##sfx, 4)      \
  TOMELET_ADD_ROWS_C3(uint8_t, uint32_t, SuperSampleAddRows_8u_C3##sfx)      \
  TOMELET_ADD_ROWS(uint16_t, uint32_t, SuperSampleAddRows_16u_C1##sfx, 1)    \
  TOMELET_ADD_ROWS(uint16_t, uint32_t, SuperSampleAddRows_16u_C4##sfx, 4)    \
  TOMELET_ADD_ROWS_C3(uint16_t, uint32_t, SuperSampleAddRows_16u_C3##sfx)    \
  TOMELET_ADD_ROWS(float, float, SuperSampleAddRows_32f_C1##sfx, 1)          \
  TOMELET_ADD_ROWS(float, float, SuperSampleAddRows_32f_C4##sfx, 4)          \
  TOMELET_ADD_ROWS_C3(float, float, SuperSampleAddRows_32f_C3##sfx)
// The empty suffix gives the generic class's nine helpers. _Sse expands to the same AddBand calls,
// so both classes produce identical sums.
TOMELET_ADD_ROWS_CLASS()
TOMELET_ADD_ROWS_CLASS(_Sse)
#undef TOMELET_ADD_ROWS_CLASS

#undef TOMELET_ADD_ROWS
#undef TOMELET_ADD_ROWS_C3

}  // namespace tomelet
