#pragma once
// The passes behind the four-tap and six-tap weighted row managers.
//
// A row pass filters one source row (srcRow, offsets relative to it, in samples) into a
// ring row of floats: for each destination column j, the taps around source pixel x_j
// (colOffsets[j] is its first sample) weighted by the column's record of 4 or 6 floats
// (colWeights + 4j or + 6j; taps x-1 .. x+2, or x-2 .. x+3). C4 writes 4 floats per
// column, C3 3 (source pixels `channels` samples apart; the vector classes take any
// value but 3 as 4), C1 one.
//
// A column pass combines the ring rows of the window (top first) with the row's weight
// record into one destination row: flat members write `length` consecutive samples,
// C3in4 members `dstWidth` four-sample pixels from three packed floats each and never
// touch the fourth sample. Integer sums are biased, rounded down and clamped (details by
// class in the .cpp files); float sums are stored as they are.
//
// Every pass returns at once for a count of 0 or less, reads only the taps it names and
// writes only its own ring or destination row. No pass needs any alignment.

#include <cstdint>

namespace tomelet {

// ---- Four-tap ----------------------------------------------------------------------------

#define TOMELET_FOURTAP_ROW(T, name)                                                               \
  void name(const T* srcRow, int32_t dstWidth, const int32_t* colOffsets, const float* colWeights, \
            float* ringRow)
#define TOMELET_FOURTAP_ROW_C3(T, name)                                                     \
  void name(const T* srcRow, int32_t dstWidth, int32_t channels, const int32_t* colOffsets, \
            const float* colWeights, float* ringRow)
#define TOMELET_FOURTAP_COLUMN(T, name)                                             \
  void name(T* dstRow, int32_t length, const float* rowWeights, const float* ring0, \
            const float* ring1, const float* ring2, const float* ring3)

#define TOMELET_FOURTAP_ROW_PASSES(T, t, sfx)              \
  TOMELET_FOURTAP_ROW(T, FourTapRowPass_##t##_C4##sfx);    \
  TOMELET_FOURTAP_ROW_C3(T, FourTapRowPass_##t##_C3##sfx); \
  TOMELET_FOURTAP_ROW(T, FourTapRowPass_##t##_C1##sfx)
#define TOMELET_FOURTAP_COLUMN_PASSES(T, t, sfx)         \
  TOMELET_FOURTAP_COLUMN(T, FourTapColumnPass_##t##sfx); \
  TOMELET_FOURTAP_COLUMN(T, FourTapColumnPass_##t##_C3in4##sfx)

// Generic class: double sums. Class 1 runs the generic row passes and float column
// passes, and the same procedure as its own integer column passes.
TOMELET_FOURTAP_ROW_PASSES(uint8_t, 8u, );
TOMELET_FOURTAP_ROW_PASSES(uint16_t, 16u, );
TOMELET_FOURTAP_ROW_PASSES(float, 32f, );
TOMELET_FOURTAP_ROW_PASSES(int16_t, 16s, );
TOMELET_FOURTAP_COLUMN_PASSES(uint8_t, 8u, );
TOMELET_FOURTAP_COLUMN_PASSES(uint16_t, 16u, );
TOMELET_FOURTAP_COLUMN_PASSES(float, 32f, );
TOMELET_FOURTAP_COLUMN_PASSES(int16_t, 16s, );
TOMELET_FOURTAP_COLUMN_PASSES(uint8_t, 8u, _Sse);
TOMELET_FOURTAP_COLUMN_PASSES(uint16_t, 16u, _Sse);
TOMELET_FOURTAP_COLUMN_PASSES(int16_t, 16s, _Sse);

// Vector classes 2 to 5: single-precision sums in four-lane orders. A member that serves
// two classes bears the lower class's suffix.
#define TOMELET_FOURTAP_VECTOR_CLASS(sfx)                       \
  TOMELET_FOURTAP_ROW(uint8_t, FourTapRowPass_8u_C4##sfx);      \
  TOMELET_FOURTAP_ROW_C3(uint8_t, FourTapRowPass_8u_C3##sfx);   \
  TOMELET_FOURTAP_ROW(uint16_t, FourTapRowPass_16u_C4##sfx);    \
  TOMELET_FOURTAP_ROW_C3(uint16_t, FourTapRowPass_16u_C3##sfx); \
  TOMELET_FOURTAP_ROW(int16_t, FourTapRowPass_16s_C4##sfx);     \
  TOMELET_FOURTAP_ROW_C3(int16_t, FourTapRowPass_16s_C3##sfx);  \
  TOMELET_FOURTAP_COLUMN_PASSES(uint8_t, 8u, sfx);              \
  TOMELET_FOURTAP_COLUMN_PASSES(uint16_t, 16u, sfx);            \
  TOMELET_FOURTAP_COLUMN_PASSES(int16_t, 16s, sfx)
TOMELET_FOURTAP_VECTOR_CLASS(_Sse2);
TOMELET_FOURTAP_VECTOR_CLASS(_Sse3);
TOMELET_FOURTAP_VECTOR_CLASS(_Ssse3);
TOMELET_FOURTAP_VECTOR_CLASS(_Sse41);
#undef TOMELET_FOURTAP_VECTOR_CLASS
// One-channel row passes: classes 2 and 3 share the _Sse2 members, 4 and 5 the _Ssse3
// ones for 32f; 8u, 16u and 16s have their own in class 5.
TOMELET_FOURTAP_ROW(uint8_t, FourTapRowPass_8u_C1_Sse2);
TOMELET_FOURTAP_ROW(uint16_t, FourTapRowPass_16u_C1_Sse2);
TOMELET_FOURTAP_ROW(int16_t, FourTapRowPass_16s_C1_Sse2);
TOMELET_FOURTAP_ROW(uint8_t, FourTapRowPass_8u_C1_Ssse3);
TOMELET_FOURTAP_ROW(uint16_t, FourTapRowPass_16u_C1_Ssse3);
TOMELET_FOURTAP_ROW(int16_t, FourTapRowPass_16s_C1_Ssse3);
TOMELET_FOURTAP_ROW(uint8_t, FourTapRowPass_8u_C1_Sse41);
TOMELET_FOURTAP_ROW(uint16_t, FourTapRowPass_16u_C1_Sse41);
TOMELET_FOURTAP_ROW(int16_t, FourTapRowPass_16s_C1_Sse41);
// Float members: classes 2 and 3 share the one-channel row pass and both column passes;
// class 5 runs all five of class 4.
TOMELET_FOURTAP_ROW_PASSES(float, 32f, _Sse2);
TOMELET_FOURTAP_ROW(float, FourTapRowPass_32f_C4_Sse3);
TOMELET_FOURTAP_ROW_C3(float, FourTapRowPass_32f_C3_Sse3);
TOMELET_FOURTAP_ROW_PASSES(float, 32f, _Ssse3);
TOMELET_FOURTAP_COLUMN_PASSES(float, 32f, _Sse2);
TOMELET_FOURTAP_COLUMN_PASSES(float, 32f, _Ssse3);

#undef TOMELET_FOURTAP_COLUMN_PASSES
#undef TOMELET_FOURTAP_ROW_PASSES

// ---- Six-tap -------------------------------------------------------------------------------
// The 8u, 16u and 32f column passes, and the row passes of classes 2 to 5 for those
// types, are the Lanczos filter's (resample/separable/SixTapPasses.h).

#define TOMELET_SIXTAP_ROW(T, name)                                                              \
  void name(const T* srcRow, const int32_t* colOffsets, const float* colWeights, float* ringRow, \
            int32_t dstWidth)
#define TOMELET_SIXTAP_ROW_C3(T, name)                                                             \
  void name(const T* srcRow, int32_t channels, const int32_t* colOffsets, const float* colWeights, \
            float* ringRow, int32_t dstWidth)
#define TOMELET_SIXTAP_COLUMN_16S(name)                                                     \
  void name(int16_t* dstRow, int32_t length, const float* rowWeights, const float* ring0,   \
            const float* ring1, const float* ring2, const float* ring3, const float* ring4, \
            const float* ring5)

// Generic row passes (classes 0 and 1): double sums from the last tap down to the
// first. The C1 members serve the generic one-channel managers.
#define TOMELET_SIXTAP_GENERIC_ROWS(T, t)           \
  TOMELET_SIXTAP_ROW(T, SixTapRowPass_##t##_C4);    \
  TOMELET_SIXTAP_ROW_C3(T, SixTapRowPass_##t##_C3); \
  TOMELET_SIXTAP_ROW(T, SixTapRowPass_##t##_C1)
TOMELET_SIXTAP_GENERIC_ROWS(uint8_t, 8u);
TOMELET_SIXTAP_GENERIC_ROWS(uint16_t, 16u);
TOMELET_SIXTAP_GENERIC_ROWS(float, 32f);
TOMELET_SIXTAP_GENERIC_ROWS(int16_t, 16s);
#undef TOMELET_SIXTAP_GENERIC_ROWS

// Signed 16-bit column passes of every class, and the 16s row passes of classes 2 to 5.
// The vector one-channel row pass adds each column's products in one of two orders,
// chosen by whether the column's weight record starts on a 16-byte boundary.
#define TOMELET_SIXTAP_16S_CLASS(sfx)                   \
  TOMELET_SIXTAP_COLUMN_16S(SixTapColumnPass_16s##sfx); \
  TOMELET_SIXTAP_COLUMN_16S(SixTapColumnPass_16s_C3in4##sfx)
TOMELET_SIXTAP_16S_CLASS();
TOMELET_SIXTAP_16S_CLASS(_Sse);
TOMELET_SIXTAP_16S_CLASS(_Sse2);
TOMELET_SIXTAP_16S_CLASS(_Sse3);
TOMELET_SIXTAP_16S_CLASS(_Ssse3);
TOMELET_SIXTAP_16S_CLASS(_Sse41);
#undef TOMELET_SIXTAP_16S_CLASS
#define TOMELET_SIXTAP_16S_ROWS(sfx)                         \
  TOMELET_SIXTAP_ROW(int16_t, SixTapRowPass_16s_C4##sfx);    \
  TOMELET_SIXTAP_ROW_C3(int16_t, SixTapRowPass_16s_C3##sfx); \
  TOMELET_SIXTAP_ROW(int16_t, SixTapRowPass_16s_C1##sfx)
TOMELET_SIXTAP_16S_ROWS(_Sse2);
TOMELET_SIXTAP_16S_ROWS(_Sse3);
TOMELET_SIXTAP_16S_ROWS(_Ssse3);
TOMELET_SIXTAP_16S_ROWS(_Sse41);
#undef TOMELET_SIXTAP_16S_ROWS

#undef TOMELET_SIXTAP_COLUMN_16S
#undef TOMELET_SIXTAP_ROW_C3
#undef TOMELET_SIXTAP_ROW
#undef TOMELET_FOURTAP_COLUMN
#undef TOMELET_FOURTAP_ROW_C3
#undef TOMELET_FOURTAP_ROW

}  // namespace tomelet
