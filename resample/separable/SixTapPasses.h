#pragma once
// The passes behind the Lanczos row managers, shared with the six-tap managers.
//
// Lanczos row pass: filters one source row (srcRow at the region's first column) into
// a ring row of floats, one group of 4, 3 or 1 floats per destination column, with six
// taps around each column's centre pixel (colOffsets, in samples) and the column's six
// weights. Taps past the image's edges read the outermost pixel; `leftAvailable` counts
// the source columns left of the region (only 0 and 1 matter) and `sourceColumns` those
// from its first column to the image's right edge. Double arithmetic, one rounding to
// float per value; no bias, no clamp.
//
// Six-tap column pass: one destination row from six ring rows (top of the window
// first) and the row's six weights. Flat members compute `count` samples; C3in4 members
// `count` four-sample pixels from three packed floats each, keeping every fourth
// destination sample. 8u and 16u sums get the rounding bias, are truncated and clamped
// (NaN and out-of-range sums store 0); 32f sums are stored as they are.

#include <cstdint>

namespace tomelet {

#define TOMELET_LANCZOS_ROW_PASS(T, name)                                                 \
  void name(const T* srcRow, const int32_t* colOffsets, const float* colWeights,          \
            float* ringRow, int32_t dstWidth, int32_t leftAvailable, int32_t sourceColumns)
#define TOMELET_LANCZOS_ROW_PASS_C3(T, name)                                              \
  void name(const T* srcRow, int32_t channels, const int32_t* colOffsets,                 \
            const float* colWeights, float* ringRow, int32_t dstWidth,                    \
            int32_t leftAvailable, int32_t sourceColumns)
// C3 members read samples 0 to 2 of pixels `channels` samples apart.
TOMELET_LANCZOS_ROW_PASS(uint8_t, LanczosRowPass_8u_C4);
TOMELET_LANCZOS_ROW_PASS_C3(uint8_t, LanczosRowPass_8u_C3);
TOMELET_LANCZOS_ROW_PASS(uint8_t, LanczosRowPass_8u_C1);
TOMELET_LANCZOS_ROW_PASS(uint16_t, LanczosRowPass_16u_C4);
TOMELET_LANCZOS_ROW_PASS_C3(uint16_t, LanczosRowPass_16u_C3);
TOMELET_LANCZOS_ROW_PASS(uint16_t, LanczosRowPass_16u_C1);
TOMELET_LANCZOS_ROW_PASS(float, LanczosRowPass_32f_C4);
TOMELET_LANCZOS_ROW_PASS_C3(float, LanczosRowPass_32f_C3);
TOMELET_LANCZOS_ROW_PASS(float, LanczosRowPass_32f_C1);
#undef TOMELET_LANCZOS_ROW_PASS
#undef TOMELET_LANCZOS_ROW_PASS_C3

#define TOMELET_SIXTAP_COLUMN(T, name)                                                      \
  void name(T* dstRow, int32_t count, const float* rowWeights, const float* ring0,        \
            const float* ring1, const float* ring2, const float* ring3, const float* ring4, \
            const float* ring5)
// Generic class; the SSE class runs the same code under its own names, and the 32f
// members themselves.
TOMELET_SIXTAP_COLUMN(uint8_t, SixTapColumnPass_8u);
TOMELET_SIXTAP_COLUMN(uint8_t, SixTapColumnPass_8u_C3in4);
TOMELET_SIXTAP_COLUMN(uint16_t, SixTapColumnPass_16u);
TOMELET_SIXTAP_COLUMN(uint16_t, SixTapColumnPass_16u_C3in4);
TOMELET_SIXTAP_COLUMN(float, SixTapColumnPass_32f);
TOMELET_SIXTAP_COLUMN(float, SixTapColumnPass_32f_C3in4);
TOMELET_SIXTAP_COLUMN(uint8_t, SixTapColumnPass_8u_Sse);
TOMELET_SIXTAP_COLUMN(uint8_t, SixTapColumnPass_8u_C3in4_Sse);
TOMELET_SIXTAP_COLUMN(uint16_t, SixTapColumnPass_16u_Sse);
TOMELET_SIXTAP_COLUMN(uint16_t, SixTapColumnPass_16u_C3in4_Sse);
#undef TOMELET_SIXTAP_COLUMN

}  // namespace tomelet
