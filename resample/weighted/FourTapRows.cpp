// Four-tap row managers of every class: the shared walk with the passes of the class.
// A manager serves a three- or four-channel (Cn) or one-channel (C1) destination; it
// checks nothing the caller promised (readable taps, sizes of the tables and rings)
// but does nothing for an empty destination or a pixel form it does not serve.

#include <cstdint>

#include "resample/core/RowManagers.h"
#include "resample/weighted/WeightedPasses.h"
#include "resample/weighted/WeightedWalk.h"

namespace tomelet {
namespace {

// Bundles the five passes one class uses for one sample type. The set holds nothing but function
// pointers and its members only forward, so each constant below is the whole of what tells one
// class's managers from another's when it is handed to weighted::RunManager<4>.
template <typename T>
struct FourTapPassSet {
  // Four-channel row pass: filters one source row into one float ring row of dstWidth pixels,
  // taking each column's offset and four weights from the tables.
  void (*rowC4)(const T*, int32_t, const int32_t*, const float*, float*);
  // Three-channel row pass. The channels value sets the tap stride, and in the class 2 to 5 passes
  // any value but 3 steps four samples apart.
  void (*rowC3)(const T*, int32_t, int32_t, const int32_t*, const float*, float*);
  // One-channel row pass. In the vector classes it pairs products one way for the first dstWidth &
  // ~3 columns and the other way for the rest. With dstWidth 10, columns 8 and 9 therefore round
  // differently from a column inside a group.
  void (*rowC1)(const T*, int32_t, const int32_t*, const float*, float*);
  // Column pass: weights four ring rows with rowWeights into length destination samples, finishing
  // each to T.
  void (*column)(T*, int32_t, const float*, const float*, const float*, const float*, const float*);
  // Column pass for the C3in4 combine; it takes a pixel width rather than a sample count.
  void (*columnC3in4)(T*, int32_t, const float*, const float*, const float*, const float*,
                      const float*);

  // The four-tap passes already take width second, as the wrappers do, so each wrapper is a plain
  // forward in the same argument order.
  void RowC4(const T* row, int32_t width, const int32_t* co, const float* cw, float* ring) const {
    rowC4(row, width, co, cw, ring);
  }
  void RowC3(const T* row, int32_t width, int32_t channels, const int32_t* co, const float* cw,
             float* ring) const {
    rowC3(row, width, channels, co, cw, ring);
  }
  void RowC1(const T* row, int32_t width, const int32_t* co, const float* cw, float* ring) const {
    rowC1(row, width, co, cw, ring);
  }
  // Reads r[0] to r[3] only, so the ring array must hold at least four pointers, in row order.
  void Column(T* dstRow, int32_t length, const float* w, float* const* r) const {
    column(dstRow, length, w, r[0], r[1], r[2], r[3]);
  }
  void ColumnC3in4(T* dstRow, int32_t width, const float* w, float* const* r) const {
    columnC3in4(dstRow, width, w, r[0], r[1], r[2], r[3]);
  }
};

// The passes of each class (row C4, C3, C1; column flat, C3in4). Where a class runs a
// lower class's pass, the pass keeps that class's name.
#define TOMELET_PASSES(T, t, rowSfx, c1Sfx, columnSfx)                    \
  FourTapPassSet<T> {                                                     \
    FourTapRowPass_##t##_C4##rowSfx, FourTapRowPass_##t##_C3##rowSfx,     \
        FourTapRowPass_##t##_C1##c1Sfx, FourTapColumnPass_##t##columnSfx, \
        FourTapColumnPass_##t##_C3in4##columnSfx                          \
  }
// Class 0: empty suffixes pick the unsuffixed passes in all five slots.
const FourTapPassSet<uint8_t> kGeneric8u = TOMELET_PASSES(uint8_t, 8u, , , );
const FourTapPassSet<uint16_t> kGeneric16u = TOMELET_PASSES(uint16_t, 16u, , , );
const FourTapPassSet<float> kGeneric32f = TOMELET_PASSES(float, 32f, , , );
const FourTapPassSet<int16_t> kGeneric16s = TOMELET_PASSES(int16_t, 16s, , , );
// Class 1 keeps the generic row passes and takes only its column passes from _Sse. There is no
// float set, so no float manager of this class is built below.
const FourTapPassSet<uint8_t> kSse8u = TOMELET_PASSES(uint8_t, 8u, , , _Sse);
const FourTapPassSet<uint16_t> kSse16u = TOMELET_PASSES(uint16_t, 16u, , , _Sse);
const FourTapPassSet<int16_t> kSse16s = TOMELET_PASSES(int16_t, 16s, , , _Sse);
// Class 2 runs its own passes in every slot.
const FourTapPassSet<uint8_t> kSse2_8u = TOMELET_PASSES(uint8_t, 8u, _Sse2, _Sse2, _Sse2);
const FourTapPassSet<uint16_t> kSse2_16u = TOMELET_PASSES(uint16_t, 16u, _Sse2, _Sse2, _Sse2);
const FourTapPassSet<float> kSse2_32f = TOMELET_PASSES(float, 32f, _Sse2, _Sse2, _Sse2);
const FourTapPassSet<int16_t> kSse2_16s = TOMELET_PASSES(int16_t, 16s, _Sse2, _Sse2, _Sse2);
// Class 3 takes class 2's one-channel row pass, since FourTapPasses_Sse2.cpp builds no _Sse3
// one-channel row pass.
const FourTapPassSet<uint8_t> kSse3_8u = TOMELET_PASSES(uint8_t, 8u, _Sse3, _Sse2, _Sse3);
const FourTapPassSet<uint16_t> kSse3_16u = TOMELET_PASSES(uint16_t, 16u, _Sse3, _Sse2, _Sse3);
// The float set of class 3 also takes class 2's column passes, because no _Sse3 float column pass
// is built; only its C4 and C3 row passes are its own.
const FourTapPassSet<float> kSse3_32f = TOMELET_PASSES(float, 32f, _Sse3, _Sse2, _Sse2);
const FourTapPassSet<int16_t> kSse3_16s = TOMELET_PASSES(int16_t, 16s, _Sse3, _Sse2, _Sse3);
// Class 4 runs its own passes in every slot.
const FourTapPassSet<uint8_t> kSsse3_8u = TOMELET_PASSES(uint8_t, 8u, _Ssse3, _Ssse3, _Ssse3);
const FourTapPassSet<uint16_t> kSsse3_16u = TOMELET_PASSES(uint16_t, 16u, _Ssse3, _Ssse3, _Ssse3);
const FourTapPassSet<float> kSsse3_32f = TOMELET_PASSES(float, 32f, _Ssse3, _Ssse3, _Ssse3);
const FourTapPassSet<int16_t> kSsse3_16s = TOMELET_PASSES(int16_t, 16s, _Ssse3, _Ssse3, _Ssse3);
// Class 5 has no float set. Its integer column passes finish 16u with the Unsigned form, where
// classes 2 to 4 use ShiftedSigned.
const FourTapPassSet<uint8_t> kSse41_8u = TOMELET_PASSES(uint8_t, 8u, _Sse41, _Sse41, _Sse41);
const FourTapPassSet<uint16_t> kSse41_16u = TOMELET_PASSES(uint16_t, 16u, _Sse41, _Sse41, _Sse41);
const FourTapPassSet<int16_t> kSse41_16s = TOMELET_PASSES(int16_t, 16s, _Sse41, _Sse41, _Sse41);
#undef TOMELET_PASSES

}  // namespace

// A Cn manager gathers the four ring pointers into one array in argument order, so the passes see
// ring0 as r[0]. channels and layout go to the walk unchanged.
#define TOMELET_MANAGER(name, T, passes, oneChannel)                                             \
  void name(const T* src, T* dst, int32_t srcStep, int32_t dstStep, int32_t dstWidth,            \
            int32_t dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,             \
            const float* rowWeights, const float* colWeights, float* ring0, float* ring1,        \
            float* ring2, float* ring3, int32_t channels, int32_t layout) {                      \
    float* const rings[4] = {ring0, ring1, ring2, ring3};                                        \
    weighted::RunManager<4>(passes, oneChannel, src, dst, srcStep, dstStep, dstWidth, dstHeight, \
                            rowOffsets, colOffsets, rowWeights, colWeights, rings, channels,     \
                            layout);                                                             \
  }
// A C1 manager has no channels or layout argument; it passes true for oneChannel and zeros in
// their place.
#define TOMELET_MANAGER_C1(name, T, passes)                                                \
  void name(const T* src, T* dst, int32_t srcStep, int32_t dstStep, int32_t dstWidth,      \
            int32_t dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,       \
            const float* rowWeights, const float* colWeights, float* ring0, float* ring1,  \
            float* ring2, float* ring3) {                                                  \
    float* const rings[4] = {ring0, ring1, ring2, ring3};                                  \
    weighted::RunManager<4>(passes, true, src, dst, srcStep, dstStep, dstWidth, dstHeight, \
                            rowOffsets, colOffsets, rowWeights, colWeights, rings, 0, 0);  \
  }
// Gives each sample type and class a Cn and a C1 manager, named from t and the class suffix.
#define TOMELET_MANAGERS(T, t, sfx, passes)                    \
  TOMELET_MANAGER(FourTapRows_##t##_Cn##sfx, T, passes, false) \
  TOMELET_MANAGER_C1(FourTapRows_##t##_C1##sfx, T, passes)

// Generic managers. Float class 3 gets only a Cn manager below, because its C1 slot holds class
// 2's.
TOMELET_MANAGERS(uint8_t, 8u, , kGeneric8u)
TOMELET_MANAGERS(uint16_t, 16u, , kGeneric16u)
TOMELET_MANAGERS(float, 32f, , kGeneric32f)
TOMELET_MANAGERS(int16_t, 16s, , kGeneric16s)
// Class 1's float slots hold the generic float managers.
TOMELET_MANAGERS(uint8_t, 8u, _Sse, kSse8u)
TOMELET_MANAGERS(uint16_t, 16u, _Sse, kSse16u)
TOMELET_MANAGERS(int16_t, 16s, _Sse, kSse16s)
TOMELET_MANAGERS(uint8_t, 8u, _Sse2, kSse2_8u)
TOMELET_MANAGERS(uint16_t, 16u, _Sse2, kSse2_16u)
TOMELET_MANAGERS(float, 32f, _Sse2, kSse2_32f)
TOMELET_MANAGERS(int16_t, 16s, _Sse2, kSse2_16s)
// Class 3's one-channel float slot holds FourTapRows_32f_C1_Sse2.
TOMELET_MANAGERS(uint8_t, 8u, _Sse3, kSse3_8u)
TOMELET_MANAGERS(uint16_t, 16u, _Sse3, kSse3_16u)
TOMELET_MANAGER(FourTapRows_32f_Cn_Sse3, float, kSse3_32f, false)
TOMELET_MANAGERS(int16_t, 16s, _Sse3, kSse3_16s)
TOMELET_MANAGERS(uint8_t, 8u, _Ssse3, kSsse3_8u)
TOMELET_MANAGERS(uint16_t, 16u, _Ssse3, kSsse3_16u)
TOMELET_MANAGERS(float, 32f, _Ssse3, kSsse3_32f)
TOMELET_MANAGERS(int16_t, 16s, _Ssse3, kSsse3_16s)
// Class 5's float slots hold class 4's float managers.
TOMELET_MANAGERS(uint8_t, 8u, _Sse41, kSse41_8u)
TOMELET_MANAGERS(uint16_t, 16u, _Sse41, kSse41_16u)
TOMELET_MANAGERS(int16_t, 16s, _Sse41, kSse41_16s)

#undef TOMELET_MANAGERS
#undef TOMELET_MANAGER_C1
#undef TOMELET_MANAGER

}  // namespace tomelet
