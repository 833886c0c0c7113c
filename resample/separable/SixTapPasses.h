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

// ---- Vector classes: SSE2 (_Sse2), SSE3 (_Sse3), SSSE3 (_Ssse3), SSE4.1 (_Sse41) ----------
//
// Six-tap row pass: the plain horizontal six-tap sum of `count` destination columns, no
// edge handling: pixels p - 2 to p + 3 of every column must exist. Tables and ring row
// are positioned at the first column of the run. Single precision; C4 and C3 add the
// six products as ((P0 + P1) + (P2 + P3)) + (P4 + P5); C1 takes columns in pairs, and a
// column whose weights start on a 16-byte boundary adds (P0 + P4) + P2 and (P1 + P5) + P3,
// one 8 bytes past it (P0 + P2) + P4 and (P1 + P3) + P5 (a lone last column: the first).
// C3 pixels are 3 samples apart when `channels` is 3, else 4. A count below 1 does nothing.
//
// Lanczos row pass: as the generic one, in single precision, with the interior columns
// handed to the six-tap row pass of the same class in one call.
//
// Column pass: as the generic one, summed in single precision from +0 in ring order,
// with the single-precision rounding bias. Ring rows should start on 16-byte boundaries.
#define TOMELET_SIXTAP_ROW(T, name)                                                       \
  void name(const T* srcRow, const int32_t* colOffsets, const float* colWeights,          \
            float* ringRow, int32_t count)
#define TOMELET_SIXTAP_ROW_C3(T, name)                                                    \
  void name(const T* srcRow, int32_t channels, const int32_t* colOffsets,                 \
            const float* colWeights, float* ringRow, int32_t count)
#define TOMELET_VECTOR_CLASS_PASSES(sfx)                                                  \
  TOMELET_SIXTAP_ROW(uint8_t, SixTapRowPass_8u_C4##sfx);                                  \
  TOMELET_SIXTAP_ROW_C3(uint8_t, SixTapRowPass_8u_C3##sfx);                               \
  TOMELET_SIXTAP_ROW(uint8_t, SixTapRowPass_8u_C1##sfx);                                  \
  TOMELET_SIXTAP_ROW(uint16_t, SixTapRowPass_16u_C4##sfx);                                \
  TOMELET_SIXTAP_ROW_C3(uint16_t, SixTapRowPass_16u_C3##sfx);                             \
  TOMELET_SIXTAP_ROW(uint16_t, SixTapRowPass_16u_C1##sfx);                                \
  TOMELET_SIXTAP_ROW(float, SixTapRowPass_32f_C4##sfx);                                   \
  TOMELET_SIXTAP_ROW_C3(float, SixTapRowPass_32f_C3##sfx);                                \
  TOMELET_SIXTAP_ROW(float, SixTapRowPass_32f_C1##sfx);                                   \
  TOMELET_LANCZOS_ROW_PASS(uint8_t, LanczosRowPass_8u_C4##sfx);                           \
  TOMELET_LANCZOS_ROW_PASS_C3(uint8_t, LanczosRowPass_8u_C3##sfx);                        \
  TOMELET_LANCZOS_ROW_PASS(uint8_t, LanczosRowPass_8u_C1##sfx);                           \
  TOMELET_LANCZOS_ROW_PASS(uint16_t, LanczosRowPass_16u_C4##sfx);                         \
  TOMELET_LANCZOS_ROW_PASS_C3(uint16_t, LanczosRowPass_16u_C3##sfx);                      \
  TOMELET_LANCZOS_ROW_PASS(uint16_t, LanczosRowPass_16u_C1##sfx);                         \
  TOMELET_LANCZOS_ROW_PASS(float, LanczosRowPass_32f_C4##sfx);                            \
  TOMELET_LANCZOS_ROW_PASS_C3(float, LanczosRowPass_32f_C3##sfx);                         \
  TOMELET_LANCZOS_ROW_PASS(float, LanczosRowPass_32f_C1##sfx);                            \
  TOMELET_SIXTAP_COLUMN(uint8_t, SixTapColumnPass_8u##sfx);                               \
  TOMELET_SIXTAP_COLUMN(uint8_t, SixTapColumnPass_8u_C3in4##sfx);                         \
  TOMELET_SIXTAP_COLUMN(uint16_t, SixTapColumnPass_16u##sfx);                             \
  TOMELET_SIXTAP_COLUMN(uint16_t, SixTapColumnPass_16u_C3in4##sfx);                       \
  TOMELET_SIXTAP_COLUMN(float, SixTapColumnPass_32f##sfx);                                \
  TOMELET_SIXTAP_COLUMN(float, SixTapColumnPass_32f_C3in4##sfx)
TOMELET_VECTOR_CLASS_PASSES(_Sse2);
TOMELET_VECTOR_CLASS_PASSES(_Sse3);
TOMELET_VECTOR_CLASS_PASSES(_Ssse3);
TOMELET_VECTOR_CLASS_PASSES(_Sse41);
#undef TOMELET_VECTOR_CLASS_PASSES
#undef TOMELET_SIXTAP_ROW
#undef TOMELET_SIXTAP_ROW_C3

#undef TOMELET_LANCZOS_ROW_PASS
#undef TOMELET_LANCZOS_ROW_PASS_C3
#undef TOMELET_SIXTAP_COLUMN

}  // namespace tomelet
