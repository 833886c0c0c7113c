#pragma once
// Which kernels the Lanczos row managers of each processor class call: row passes, column
// passes and row copy by sample type. The managers are built from these sets, so a set
// is the class's wiring itself. Class 1 runs the generic row passes and 32f column passes;
// classes 2 to 5 have kernels of their own throughout.

#include <cstdint>

#include "resample/support/Support.h"
#include "resample/separable/SixTapPasses.h"

namespace tomelet {

template <typename T>
struct LanczosKernelSet {
  void (*rowPassC4)(const T*, const int32_t*, const float*, float*, int32_t, int32_t, int32_t);
  void (*rowPassC3)(const T*, int32_t, const int32_t*, const float*, float*, int32_t, int32_t,
                    int32_t);
  void (*rowPassC1)(const T*, const int32_t*, const float*, float*, int32_t, int32_t, int32_t);
  void (*columnFlat)(T*, int32_t, const float*, const float*, const float*, const float*,
                     const float*, const float*, const float*);
  void (*columnC3in4)(T*, int32_t, const float*, const float*, const float*, const float*,
                      const float*, const float*, const float*);
  ResampleStatus (*copyRow)(const void*, void*, int32_t);
};

struct LanczosClassKernels {
  LanczosKernelSet<uint8_t> u8;
  LanczosKernelSet<uint16_t> u16;
  LanczosKernelSet<float> f32;
};

#define TOMELET_LANCZOS_SET(t, rowSfx, columnSfx, copy)                                    \
  {LanczosRowPass_##t##_C4##rowSfx, LanczosRowPass_##t##_C3##rowSfx,                       \
   LanczosRowPass_##t##_C1##rowSfx, SixTapColumnPass_##t##columnSfx,                       \
   SixTapColumnPass_##t##_C3in4##columnSfx, copy}

inline constexpr LanczosClassKernels LanczosKernels = {
    TOMELET_LANCZOS_SET(8u, , , CopyRow), TOMELET_LANCZOS_SET(16u, , , CopyRow),
    TOMELET_LANCZOS_SET(32f, , , CopyRow)};
inline constexpr LanczosClassKernels LanczosKernels_Sse = {
    TOMELET_LANCZOS_SET(8u, , _Sse, CopyRow_Sse), TOMELET_LANCZOS_SET(16u, , _Sse, CopyRow_Sse),
    TOMELET_LANCZOS_SET(32f, , , CopyRow_Sse)};
#define TOMELET_LANCZOS_VECTOR_SETS(sfx)                                                   \
  {TOMELET_LANCZOS_SET(8u, sfx, sfx, CopyRow##sfx),                                        \
   TOMELET_LANCZOS_SET(16u, sfx, sfx, CopyRow##sfx),                                       \
   TOMELET_LANCZOS_SET(32f, sfx, sfx, CopyRow##sfx)}
inline constexpr LanczosClassKernels LanczosKernels_Sse2 = TOMELET_LANCZOS_VECTOR_SETS(_Sse2);
inline constexpr LanczosClassKernels LanczosKernels_Sse3 = TOMELET_LANCZOS_VECTOR_SETS(_Sse3);
inline constexpr LanczosClassKernels LanczosKernels_Ssse3 = TOMELET_LANCZOS_VECTOR_SETS(_Ssse3);
inline constexpr LanczosClassKernels LanczosKernels_Sse41 = TOMELET_LANCZOS_VECTOR_SETS(_Sse41);
#undef TOMELET_LANCZOS_VECTOR_SETS
#undef TOMELET_LANCZOS_SET

}  // namespace tomelet
