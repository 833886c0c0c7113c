// Six-tap row managers of every class: the shared walk with the passes of the class.
// The 8u, 16u and 32f column passes (and, in classes 2 to 5, the row passes) are the
// Lanczos filter's plain six-tap passes; the signed 16-bit ones are this folder's.
// Those of classes 2 to 5 want every ring row on a 16-byte boundary and, for one
// channel, the column weights on an 8-byte one.

#include <cstdint>

#include "resample/core/RowManagers.h"
#include "resample/separable/SixTapPasses.h"
#include "resample/weighted/WeightedPasses.h"
#include "resample/weighted/WeightedWalk.h"

namespace tomelet {
namespace {

// Plays the same role as the four-tap set, for six taps. These passes take the destination width
// last, so each wrapper moves it from second place to the end.
template <typename T>
struct SixTapPassSet {
  // Four-channel row pass; the destination width comes last.
  void (*rowC4)(const T*, const int32_t*, const float*, float*, int32_t);
  // Here channels comes second and width last. The 16s vector C3 pass steps four samples for any
  // channels value but 3.
  void (*rowC3)(const T*, int32_t, const int32_t*, const float*, float*, int32_t);
  void (*rowC1)(const T*, const int32_t*, const float*, float*, int32_t);
  // Column passes weight six ring rows, given in the order r[0] to r[5].
  void (*column)(T*, int32_t, const float*, const float*, const float*, const float*, const float*,
                 const float*, const float*);
  void (*columnC3in4)(T*, int32_t, const float*, const float*, const float*, const float*,
                      const float*, const float*, const float*);

  void RowC4(const T* row, int32_t width, const int32_t* co, const float* cw, float* ring) const {
    rowC4(row, co, cw, ring, width);
  }
  // channels and width are both int32_t, so swapping them here would still compile. The pass wants
  // channels second and width last.
  void RowC3(const T* row, int32_t width, int32_t channels, const int32_t* co, const float* cw,
             float* ring) const {
    rowC3(row, channels, co, cw, ring, width);
  }
  // In classes 2 to 5, the 16s one-channel pass picks its rounding order by whether a column's
  // six-float weight record starts on a 16-byte boundary. With colWeights aligned, column 0 (byte
  // 0) and column 2 (byte 48) sum one way and column 1 (byte 24) the other way. A lone last column
  // of an odd width sums the first way.
  void RowC1(const T* row, int32_t width, const int32_t* co, const float* cw, float* ring) const {
    rowC1(row, co, cw, ring, width);
  }
  // Reads r[0] to r[5], so the array needs at least six pointers.
  void Column(T* dstRow, int32_t length, const float* w, float* const* r) const {
    column(dstRow, length, w, r[0], r[1], r[2], r[3], r[4], r[5]);
  }
  void ColumnC3in4(T* dstRow, int32_t width, const float* w, float* const* r) const {
    columnC3in4(dstRow, width, w, r[0], r[1], r[2], r[3], r[4], r[5]);
  }
};

// Unlike the four-tap table, all three row slots share one suffix. A class therefore runs either
// its own row passes in every channel form or the generic ones.
#define TOMELET_PASSES(T, t, rowSfx, columnSfx)                          \
  SixTapPassSet<T> {                                                     \
    SixTapRowPass_##t##_C4##rowSfx, SixTapRowPass_##t##_C3##rowSfx,      \
        SixTapRowPass_##t##_C1##rowSfx, SixTapColumnPass_##t##columnSfx, \
        SixTapColumnPass_##t##_C3in4##columnSfx                          \
  }
// Class 0: every slot unsuffixed.
const SixTapPassSet<uint8_t> kGeneric8u = TOMELET_PASSES(uint8_t, 8u, , );
const SixTapPassSet<uint16_t> kGeneric16u = TOMELET_PASSES(uint16_t, 16u, , );
const SixTapPassSet<float> kGeneric32f = TOMELET_PASSES(float, 32f, , );
const SixTapPassSet<int16_t> kGeneric16s = TOMELET_PASSES(int16_t, 16s, , );
// Class 1 keeps the generic rows and takes its own columns. The 8u, 16u and 32f column passes come
// from the separable header; the 16s ones come from SixTapPasses.cpp, where _Sse still does the
// generic double arithmetic.
const SixTapPassSet<uint8_t> kSse8u = TOMELET_PASSES(uint8_t, 8u, , _Sse);
const SixTapPassSet<uint16_t> kSse16u = TOMELET_PASSES(uint16_t, 16u, , _Sse);
const SixTapPassSet<int16_t> kSse16s = TOMELET_PASSES(int16_t, 16s, , _Sse);
// Classes 2 to 5 use their own suffix in all slots. Their 16s column passes add the six products
// in float, starting from 0, in row order.
const SixTapPassSet<uint8_t> kSse2_8u = TOMELET_PASSES(uint8_t, 8u, _Sse2, _Sse2);
const SixTapPassSet<uint16_t> kSse2_16u = TOMELET_PASSES(uint16_t, 16u, _Sse2, _Sse2);
const SixTapPassSet<float> kSse2_32f = TOMELET_PASSES(float, 32f, _Sse2, _Sse2);
const SixTapPassSet<int16_t> kSse2_16s = TOMELET_PASSES(int16_t, 16s, _Sse2, _Sse2);
const SixTapPassSet<uint8_t> kSse3_8u = TOMELET_PASSES(uint8_t, 8u, _Sse3, _Sse3);
const SixTapPassSet<uint16_t> kSse3_16u = TOMELET_PASSES(uint16_t, 16u, _Sse3, _Sse3);
const SixTapPassSet<float> kSse3_32f = TOMELET_PASSES(float, 32f, _Sse3, _Sse3);
const SixTapPassSet<int16_t> kSse3_16s = TOMELET_PASSES(int16_t, 16s, _Sse3, _Sse3);
const SixTapPassSet<uint8_t> kSsse3_8u = TOMELET_PASSES(uint8_t, 8u, _Ssse3, _Ssse3);
const SixTapPassSet<uint16_t> kSsse3_16u = TOMELET_PASSES(uint16_t, 16u, _Ssse3, _Ssse3);
const SixTapPassSet<float> kSsse3_32f = TOMELET_PASSES(float, 32f, _Ssse3, _Ssse3);
const SixTapPassSet<int16_t> kSsse3_16s = TOMELET_PASSES(int16_t, 16s, _Ssse3, _Ssse3);
const SixTapPassSet<uint8_t> kSse41_8u = TOMELET_PASSES(uint8_t, 8u, _Sse41, _Sse41);
const SixTapPassSet<uint16_t> kSse41_16u = TOMELET_PASSES(uint16_t, 16u, _Sse41, _Sse41);
// Class 5 has a float set here, so float gets class 5 managers, unlike the four-tap table.
const SixTapPassSet<float> kSse41_32f = TOMELET_PASSES(float, 32f, _Sse41, _Sse41);
const SixTapPassSet<int16_t> kSse41_16s = TOMELET_PASSES(int16_t, 16s, _Sse41, _Sse41);
#undef TOMELET_PASSES

}  // namespace

// Cn manager: the oneChannel flag is always false here, and the six ring pointers are gathered in
// argument order.
#define TOMELET_MANAGER(name, T, passes)                                                     \
  void name(const T* src, T* dst, int32_t srcStep, int32_t dstStep, int32_t dstWidth,        \
            int32_t dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,         \
            const float* rowWeights, const float* colWeights, float* ring0, float* ring1,    \
            float* ring2, float* ring3, float* ring4, float* ring5, int32_t channels,        \
            int32_t layout) {                                                                \
    float* const rings[6] = {ring0, ring1, ring2, ring3, ring4, ring5};                      \
    weighted::RunManager<6>(passes, false, src, dst, srcStep, dstStep, dstWidth, dstHeight,  \
                            rowOffsets, colOffsets, rowWeights, colWeights, rings, channels, \
                            layout);                                                         \
  }
// A C1 manager passes true for oneChannel and zero for channels and layout.
#define TOMELET_MANAGER_C1(name, T, passes)                                                \
  void name(const T* src, T* dst, int32_t srcStep, int32_t dstStep, int32_t dstWidth,      \
            int32_t dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,       \
            const float* rowWeights, const float* colWeights, float* ring0, float* ring1,  \
            float* ring2, float* ring3, float* ring4, float* ring5) {                      \
    float* const rings[6] = {ring0, ring1, ring2, ring3, ring4, ring5};                    \
    weighted::RunManager<6>(passes, true, src, dst, srcStep, dstStep, dstWidth, dstHeight, \
                            rowOffsets, colOffsets, rowWeights, colWeights, rings, 0, 0);  \
  }
#define TOMELET_MANAGERS(T, t, sfx, passes)            \
  TOMELET_MANAGER(SixTapRows_##t##_Cn##sfx, T, passes) \
  TOMELET_MANAGER_C1(SixTapRows_##t##_C1##sfx, T, passes)

// Generic managers. Every class below builds both forms for each type it has a set for.
TOMELET_MANAGERS(uint8_t, 8u, , kGeneric8u)
TOMELET_MANAGERS(uint16_t, 16u, , kGeneric16u)
TOMELET_MANAGERS(float, 32f, , kGeneric32f)
TOMELET_MANAGERS(int16_t, 16s, , kGeneric16s)
// Class 1's float slots hold the generic float managers.
TOMELET_MANAGERS(uint8_t, 8u, _Sse, kSse8u)
TOMELET_MANAGERS(uint16_t, 16u, _Sse, kSse16u)
TOMELET_MANAGERS(int16_t, 16s, _Sse, kSse16s)
// Classes 2 to 5: every slot a manager of its own class.
TOMELET_MANAGERS(uint8_t, 8u, _Sse2, kSse2_8u)
TOMELET_MANAGERS(uint16_t, 16u, _Sse2, kSse2_16u)
TOMELET_MANAGERS(float, 32f, _Sse2, kSse2_32f)
TOMELET_MANAGERS(int16_t, 16s, _Sse2, kSse2_16s)
TOMELET_MANAGERS(uint8_t, 8u, _Sse3, kSse3_8u)
TOMELET_MANAGERS(uint16_t, 16u, _Sse3, kSse3_16u)
TOMELET_MANAGERS(float, 32f, _Sse3, kSse3_32f)
TOMELET_MANAGERS(int16_t, 16s, _Sse3, kSse3_16s)
TOMELET_MANAGERS(uint8_t, 8u, _Ssse3, kSsse3_8u)
TOMELET_MANAGERS(uint16_t, 16u, _Ssse3, kSsse3_16u)
TOMELET_MANAGERS(float, 32f, _Ssse3, kSsse3_32f)
TOMELET_MANAGERS(int16_t, 16s, _Ssse3, kSsse3_16s)
TOMELET_MANAGERS(uint8_t, 8u, _Sse41, kSse41_8u)
TOMELET_MANAGERS(uint16_t, 16u, _Sse41, kSse41_16u)
TOMELET_MANAGERS(float, 32f, _Sse41, kSse41_32f)
TOMELET_MANAGERS(int16_t, 16s, _Sse41, kSse41_16s)

#undef TOMELET_MANAGERS
#undef TOMELET_MANAGER_C1
#undef TOMELET_MANAGER

}  // namespace tomelet
