/*
 * Declares the dispatch surface between the shared resampling drivers and the per-class filter
 * kernels. Each filter family has a function-pointer type whose sample buffers are void pointers.
 * RowManagerTable and SuperSampleKernelTable group those pointers by channel layout and sample
 * type, and ResampleClassMembers ties one class's two tables to its Lanczos weight function.
 * ClassMembers maps a ProcessorClass to that record, and a driver then picks a group and a slot in
 * it by SampleType. Slot<&Kernel> builds each entry at compile time: a partial specialisation
 * deduces the kernel's sample type from its signature and supplies a forwarding function that
 * casts the void pointers back.
 */
#pragma once
// The contract between the drivers and the filter kernels: the row-manager and
// super-sampling kernel tables, the type-erased slot signatures, and the declarations of
// every row manager and kernel that fills a slot.
//
// All offsets and steps that a row manager receives count samples of its own type; the
// super-sampling kernels take their two row steps in bytes. Row managers return nothing
// and cannot fail: the driver checked and built everything they read.
//
// A table slot holds a type-erased entry (void pointers for the samples), made from the
// typed kernel with Slot<&Kernel>. A slot left nullptr makes the driver answer
// BadInterpolation before it allocates anything.

#include <cstdint>

#include "resample/support/ResampleTypes.h"
#include "resample/support/Support.h"

namespace tomelet {

// ---- Slot signatures ----------------------------------------------------------------

using NearestRowsFn = void (*)(const void* src, void* dst, int32_t dstStep, int32_t dstWidth,
                               int32_t dstHeight, const int32_t* rowOffsets,
                               const int32_t* colOffsets, int32_t channels);

// rowWeights: uint16 (8u, 16u, 16s) or float (32f); colWeights: WeightPair or float;
// rings: int16 (8u, 16s), uint16 (16u) or float (32f).
using LinearRowsFn = void (*)(const void* src, void* dst, int32_t srcStep, int32_t dstStep,
                              int32_t dstWidth, int32_t dstHeight, const int32_t* rowOffsets,
                              const int32_t* colOffsets, const void* rowWeights,
                              const void* colWeights, void* ring0, void* ring1, int32_t channels,
                              int32_t layout);

// Cubic: fractions (-1 ... 2) relative to the second tap. FourTap: 4 weights per row/column.
using CubicRowsFn = void (*)(const void* src, void* dst, int32_t srcStep, int32_t dstStep,
                             int32_t dstWidth, int32_t dstHeight, const int32_t* rowOffsets,
                             const int32_t* colOffsets, const float* rowFractions,
                             const float* colFractions, float* ring0, float* ring1, float* ring2,
                             float* ring3, int32_t channels, int32_t layout);
using FourTapRowsFn = CubicRowsFn;

using LanczosRowsFn = void (*)(const void* src, void* dst, int32_t srcStep, int32_t dstStep,
                               int32_t dstWidth, int32_t dstHeight, const int32_t* rowOffsets,
                               const int32_t* colOffsets, const float* rowWeights,
                               const float* colWeights, float* ring0, float* ring1, float* ring2,
                               float* ring3, float* ring4, float* ring5, int32_t leftAvailable,
                               int32_t topAvailable, int32_t sourceColumns, int32_t sourceRows,
                               int32_t verticalEnlarge, int32_t channels, int32_t layout);

using SixTapRowsFn = void (*)(const void* src, void* dst, int32_t srcStep, int32_t dstStep,
                              int32_t dstWidth, int32_t dstHeight, const int32_t* rowOffsets,
                              const int32_t* colOffsets, const float* rowWeights,
                              const float* colWeights, float* ring0, float* ring1, float* ring2,
                              float* ring3, float* ring4, float* ring5, int32_t channels,
                              int32_t layout);

// Steps in bytes. srcRows: the source rows, from the region's top row, that the kernel
// may read (the clipped region height); a footprint reaching further adds nothing there,
// as srcColumns bounds the columns. C1 and C4 kernels:
using SuperSampleFn = ResampleStatus (*)(const void* src, void* dst, int32_t srcStep,
                                         int32_t dstStep, int32_t srcColumns, int32_t dstWidth,
                                         int32_t dstHeight, double xScale, double yScale,
                                         double area, int32_t ratioMode, int32_t srcRows);
// C3 kernels take the pixel stride between area and ratioMode.
using SuperSampleC3Fn = ResampleStatus (*)(const void* src, void* dst, int32_t srcStep,
                                           int32_t dstStep, int32_t srcColumns, int32_t dstWidth,
                                           int32_t dstHeight, double xScale, double yScale,
                                           double area, int32_t channels, int32_t ratioMode,
                                           int32_t srcRows);

using LanczosWeightsFn = void (*)(const float* fractions, int32_t count, float* weights);
// Classes 2-5 are handed the window table by their driver.
using LanczosWeightsTableFn = void (*)(const float* fractions, int32_t count, float* weights,
                                       const float* table);

// ---- Tables ---------------------------------------------------------------------------

// 48 entries in 13 groups, in this order. Four-slot groups: 8u, 16u, 32f, 16s; three-slot
// groups: 8u, 16u, 32f. The drivers index a group by SampleType 0, 1 or 2.
struct RowManagerTable {
  // Field order fixes the entry numbers in these comments. Inserting or moving a group shifts
  // every later number, and the static_assert below checks only the total.
  NearestRowsFn nearestC3[4];   // entries 0-3
  NearestRowsFn nearestC1[4];   // 4-7
  NearestRowsFn nearestC4[4];   // 8-11
  // Linear groups have a 16s slot, which LinearRows_16s_Cn and _C1 below fill. Those are typed
  // like 8u, with uint16_t row weights, WeightPair column weights and int16_t rings.
  LinearRowsFn linearCn[4];     // 12-15
  LinearRowsFn linearC1[4];     // 16-19
  // Cubic and Lanczos groups have three slots and no 16s entry. This matches their declarations
  // below, which exist only for 8u, 16u and 32f.
  CubicRowsFn cubicCn[3];       // 20-22
  CubicRowsFn cubicC1[3];       // 23-25
  // FourTapRowsFn is CubicRowsFn, so these slots take the same arguments as the cubic ones but
  // read four weights per row or column instead of fractions. Unlike the cubic groups, they have a
  // 16s slot.
  FourTapRowsFn fourTapCn[4];   // 26-29
  FourTapRowsFn fourTapC1[4];   // 30-33
  // Besides six rings, Lanczos managers take the source bounds leftAvailable, topAvailable,
  // sourceColumns and sourceRows, plus verticalEnlarge. No other group receives these.
  LanczosRowsFn lanczosCn[3];   // 34-36
  LanczosRowsFn lanczosC1[3];   // 37-39
  // Six-tap slots have the six rings of the Lanczos ones but none of its bound arguments.
  SixTapRowsFn sixTapCn[4];     // 40-43
  SixTapRowsFn sixTapC1[4];     // 44-47
};
// Every field is an array of function pointers, so this holds only if the groups add up to 48 and
// no padding is inserted. It also assumes every slot pointer type has the size of void (*)().
static_assert(sizeof(RowManagerTable) == 48 * sizeof(void (*)()));

// The super-sampling kernels of one class, indexed by SampleType 0, 1 or 2.
struct SuperSampleKernelTable {
  // C1 and C4 kernels share SuperSampleFn. Only the C3 row uses the signature that carries the
  // pixel stride.
  SuperSampleFn c1[3];
  SuperSampleFn c4[3];
  SuperSampleC3Fn c3[3];
};

// What one processor class's drivers consult. The drivers are shared; a class is this
// record (see ResizeGeneralWith and ResizeSuperSampleWith in resample/core/Drivers.h).
struct ResampleClassMembers {
  // Not owned: it points at one of the extern const class tables declared below, which have static
  // storage and outlive every call.
  const RowManagerTable* rowManagers;
  const SuperSampleKernelTable* superSampleKernels;
  // Given fractions and a count, it writes six weights per fraction, as LanczosWeights below
  // documents. The table form takes priority when it is set.
  LanczosWeightsFn lanczosWeights;  // classes 0 and 1
  // Classes 2-5, called with LanczosWindowTable; when set it is used instead.
  LanczosWeightsTableFn lanczosWeightsTable = nullptr;
};

// Class 0 (Generic).
extern const RowManagerTable RowManagers;
extern const SuperSampleKernelTable SuperSampleKernels;
extern const ResampleClassMembers GenericMembers;

// Classes 1-5 (Sse, Sse2, Sse3, Ssse3, Sse41). Nothing selects them at run time.
extern const RowManagerTable RowManagers_Sse, RowManagers_Sse2, RowManagers_Sse3,
    RowManagers_Ssse3, RowManagers_Sse41;
extern const SuperSampleKernelTable SuperSampleKernels_Sse, SuperSampleKernels_Sse2,
    SuperSampleKernels_Sse3, SuperSampleKernels_Ssse3, SuperSampleKernels_Sse41;
extern const ResampleClassMembers SseMembers, Sse2Members, Sse3Members, Ssse3Members,
    Sse41Members;
// The members record of a class, indexed by ProcessorClass.
extern const ResampleClassMembers* const ClassMembers[kProcessorClassCount];

// ---- Slot<&Kernel>: the typed kernel behind a type-erased slot ---------------------------

namespace slot_detail {
// Declared but never defined. Slot<&Kernel> on a kernel whose signature matches no specialisation
// below names an incomplete type and fails to compile, instead of yielding an entry of the wrong
// shape.
template <auto Fn>
struct SlotOf;

// Nearest managers: T is deduced from the kernel's pointer type, so one specialisation serves
// uint8_t, uint16_t and float. The signature has no source step, so the two offset arrays are all
// the kernel has for locating source samples.
template <typename T, void (*Fn)(const T*, T*, int32_t, int32_t, int32_t, const int32_t*,
                                  const int32_t*, int32_t)>
struct SlotOf<Fn> {
  // Casting the void pointers back to T is correct only when the buffers really hold T samples.
  // The slot's position in its group, chosen by SampleType, is what ties the two together, so a
  // kernel placed in the wrong slot reads bytes as the wrong type.
  static void Call(const void* s, void* d, int32_t ds, int32_t w, int32_t h, const int32_t* ro,
                   const int32_t* co, int32_t ch) {
    Fn(static_cast<const T*>(s), static_cast<T*>(d), ds, w, h, ro, co, ch);
  }
  // A constexpr function pointer, so the const tables can be initialised with Slot values at
  // compile time.
  static constexpr NearestRowsFn value = &Call;
};

// RW, CW and R are deduced separately from T, so this one specialisation accepts each typing
// listed on LinearRowsFn. Examples are uint8_t with uint16_t, WeightPair and int16_t, or float
// throughout.
template <typename T, typename RW, typename CW, typename R,
          void (*Fn)(const T*, T*, int32_t, int32_t, int32_t, int32_t, const int32_t*,
                     const int32_t*, const RW*, const CW*, R*, R*, int32_t, int32_t)>
struct SlotOf<Fn> {
  static void Call(const void* s, void* d, int32_t ss, int32_t ds, int32_t w, int32_t h,
                   const int32_t* ro, const int32_t* co, const void* rw, const void* cw, void* r0,
                   void* r1, int32_t ch, int32_t lay) {
    // Only dst and the two rings are non-const. Without a further cast, they are the only memory a
    // kernel can write through these arguments.
    Fn(static_cast<const T*>(s), static_cast<T*>(d), ss, ds, w, h, ro, co,
       static_cast<const RW*>(rw), static_cast<const CW*>(cw), static_cast<R*>(r0),
       static_cast<R*>(r1), ch, lay);
  }
  static constexpr LinearRowsFn value = &Call;
};

// Serves the cubic managers and also the Cn four-tap ones. TOMELET_FOURTAP_CN gives those exactly
// this typed signature, so both land here and differ only in what the two float arrays hold.
template <typename T, void (*Fn)(const T*, T*, int32_t, int32_t, int32_t, int32_t,
                                  const int32_t*, const int32_t*, const float*, const float*,
                                  float*, float*, float*, float*, int32_t, int32_t)>
struct SlotOf<Fn> {
  static void Call(const void* s, void* d, int32_t ss, int32_t ds, int32_t w, int32_t h,
                   const int32_t* ro, const int32_t* co, const float* rw, const float* cw,
                   float* r0, float* r1, float* r2, float* r3, int32_t ch, int32_t lay) {
    Fn(static_cast<const T*>(s), static_cast<T*>(d), ss, ds, w, h, ro, co, rw, cw, r0, r1, r2,
       r3, ch, lay);
  }
  static constexpr CubicRowsFn value = &Call;
};

// Four-tap C1 managers declared without channels and layout.
template <typename T, void (*Fn)(const T*, T*, int32_t, int32_t, int32_t, int32_t,
                                  const int32_t*, const int32_t*, const float*, const float*,
                                  float*, float*, float*, float*)>
struct SlotOf<Fn> {
  // Same type-erased shape as the cubic adapter, but channels and layout stay unnamed and are
  // discarded. Whatever a driver passes there has no effect on a C1 four-tap manager.
  static void Call(const void* s, void* d, int32_t ss, int32_t ds, int32_t w, int32_t h,
                   const int32_t* ro, const int32_t* co, const float* rw, const float* cw,
                   float* r0, float* r1, float* r2, float* r3, int32_t, int32_t) {
    Fn(static_cast<const T*>(s), static_cast<T*>(d), ss, ds, w, h, ro, co, rw, cw, r0, r1, r2,
       r3);
  }
  static constexpr FourTapRowsFn value = &Call;
};

// Lanczos managers: the last seven ints are forwarded in declared order (leftAvailable,
// topAvailable, sourceColumns, sourceRows, verticalEnlarge, channels, layout). All seven are
// int32_t, so swapping two in a call still compiles.
template <typename T,
          void (*Fn)(const T*, T*, int32_t, int32_t, int32_t, int32_t, const int32_t*,
                     const int32_t*, const float*, const float*, float*, float*, float*, float*,
                     float*, float*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                     int32_t)>
struct SlotOf<Fn> {
  static void Call(const void* s, void* d, int32_t ss, int32_t ds, int32_t w, int32_t h,
                   const int32_t* ro, const int32_t* co, const float* rw, const float* cw,
                   float* r0, float* r1, float* r2, float* r3, float* r4, float* r5, int32_t la,
                   int32_t ta, int32_t sc, int32_t sr, int32_t ve, int32_t ch, int32_t lay) {
    Fn(static_cast<const T*>(s), static_cast<T*>(d), ss, ds, w, h, ro, co, rw, cw, r0, r1, r2,
       r3, r4, r5, la, ta, sc, sr, ve, ch, lay);
  }
  static constexpr LanczosRowsFn value = &Call;
};

// Cn six-tap managers. They are told apart from the Lanczos specialisation by having two trailing
// ints instead of seven.
template <typename T,
          void (*Fn)(const T*, T*, int32_t, int32_t, int32_t, int32_t, const int32_t*,
                     const int32_t*, const float*, const float*, float*, float*, float*, float*,
                     float*, float*, int32_t, int32_t)>
struct SlotOf<Fn> {
  static void Call(const void* s, void* d, int32_t ss, int32_t ds, int32_t w, int32_t h,
                   const int32_t* ro, const int32_t* co, const float* rw, const float* cw,
                   float* r0, float* r1, float* r2, float* r3, float* r4, float* r5, int32_t ch,
                   int32_t lay) {
    Fn(static_cast<const T*>(s), static_cast<T*>(d), ss, ds, w, h, ro, co, rw, cw, r0, r1, r2,
       r3, r4, r5, ch, lay);
  }
  static constexpr SixTapRowsFn value = &Call;
};

// Six-tap C1 managers declared without channels and layout.
template <typename T,
          void (*Fn)(const T*, T*, int32_t, int32_t, int32_t, int32_t, const int32_t*,
                     const int32_t*, const float*, const float*, float*, float*, float*, float*,
                     float*, float*)>
struct SlotOf<Fn> {
  // Like the four-tap C1 adapter, this accepts channels and layout only to drop them.
  static void Call(const void* s, void* d, int32_t ss, int32_t ds, int32_t w, int32_t h,
                   const int32_t* ro, const int32_t* co, const float* rw, const float* cw,
                   float* r0, float* r1, float* r2, float* r3, float* r4, float* r5, int32_t,
                   int32_t) {
    Fn(static_cast<const T*>(s), static_cast<T*>(d), ss, ds, w, h, ro, co, rw, cw, r0, r1, r2,
       r3, r4, r5);
  }
  static constexpr SixTapRowsFn value = &Call;
};

// C1 and C4 super-sampling kernels. Unlike the row managers, these return a ResampleStatus, which
// Call passes back unchanged.
template <typename T, ResampleStatus (*Fn)(const T*, T*, int32_t, int32_t, int32_t, int32_t,
                                            int32_t, double, double, double, int32_t, int32_t)>
struct SlotOf<Fn> {
  static ResampleStatus Call(const void* s, void* d, int32_t ss, int32_t ds, int32_t sc,
                             int32_t w, int32_t h, double xs, double ys, double a, int32_t rm,
                             int32_t sr) {
    return Fn(static_cast<const T*>(s), static_cast<T*>(d), ss, ds, sc, w, h, xs, ys, a, rm, sr);
  }
  static constexpr SuperSampleFn value = &Call;
};

// C3 kernels: the extra int32_t between area and ratioMode gives a different signature from the
// C1/C4 one. Argument count alone therefore selects the right specialisation.
template <typename T, ResampleStatus (*Fn)(const T*, T*, int32_t, int32_t, int32_t, int32_t,
                                            int32_t, double, double, double, int32_t, int32_t,
                                            int32_t)>
struct SlotOf<Fn> {
  static ResampleStatus Call(const void* s, void* d, int32_t ss, int32_t ds, int32_t sc,
                             int32_t w, int32_t h, double xs, double ys, double a, int32_t ch,
                             int32_t rm, int32_t sr) {
    return Fn(static_cast<const T*>(s), static_cast<T*>(d), ss, ds, sc, w, h, xs, ys, a, ch, rm,
              sr);
  }
  static constexpr SuperSampleC3Fn value = &Call;
};
}  // namespace slot_detail

// The type-erased table entry of a typed kernel: Slot<&CubicRows_8u_Cn>.
template <auto Fn>
inline constexpr auto Slot = slot_detail::SlotOf<Fn>::value;

// ---- Lanczos weights -----------------------------------------------------------------------

// 301 floats, entry i the three-lobe Lanczos window at distance i / 100, then one 0 so the
// vector classes may read one entry past distance 3.
extern const float LanczosWindowTable[302];
// Six normalised weights per fraction (taps at base - 2 ... base + 3). count < 1: nothing.
void LanczosWeights(const float* fractions, int32_t count, float* weights);
// Class 1: the same arithmetic, the same weights.
void LanczosWeights_Sse(const float* fractions, int32_t count, float* weights);
// Classes 2-5: single precision, distances clamped to 3 (table must hold entry 301), sum in
// the order w0 w1 w3 w2 w4 w5. count < 1: nothing.
void LanczosWeights_Sse2(const float* fractions, int32_t count, float* weights,
                         const float* table);
// Same contract as LanczosWeights_Sse2. Each has the LanczosWeightsTableFn shape, so it can be
// stored in lanczosWeightsTable directly.
void LanczosWeights_Sse3(const float* fractions, int32_t count, float* weights,
                         const float* table);
void LanczosWeights_Ssse3(const float* fractions, int32_t count, float* weights,
                          const float* table);
void LanczosWeights_Sse41(const float* fractions, int32_t count, float* weights,
                          const float* table);

// ---- Class 0 row managers: nearest, linear, cubic ----------------------------------------------

#define TOMELET_NEAREST_ROWS(T, name)                                                        \
  void name(const T* src, T* dst, int32_t dstStep, int32_t dstWidth, int32_t dstHeight,      \
            const int32_t* rowOffsets, const int32_t* colOffsets, int32_t channels)
TOMELET_NEAREST_ROWS(uint8_t, NearestRows_8u_C3);
TOMELET_NEAREST_ROWS(uint16_t, NearestRows_16u_C3);
TOMELET_NEAREST_ROWS(float, NearestRows_32f_C3);
TOMELET_NEAREST_ROWS(uint8_t, NearestRows_8u_C1);
TOMELET_NEAREST_ROWS(uint16_t, NearestRows_16u_C1);
TOMELET_NEAREST_ROWS(float, NearestRows_32f_C1);
TOMELET_NEAREST_ROWS(uint8_t, NearestRows_8u_C4);
TOMELET_NEAREST_ROWS(uint16_t, NearestRows_16u_C4);
TOMELET_NEAREST_ROWS(float, NearestRows_32f_C4);

// One macro keeps every class's linear parameter list identical. RW, CW and R set the weight and
// ring types that the linear Slot specialisation deduces back.
#define TOMELET_LINEAR_ROWS(T, RW, CW, R, name)                                              \
  void name(const T* src, T* dst, int32_t srcStep, int32_t dstStep, int32_t dstWidth,        \
            int32_t dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,         \
            const RW* rowWeights, const CW* colWeights, R* ring0, R* ring1, int32_t channels, \
            int32_t layout)
// 8u and 16s share uint16_t row weights, WeightPair column weights and int16_t rings. 16u differs
// only in its uint16_t rings.
TOMELET_LINEAR_ROWS(uint8_t, uint16_t, WeightPair, int16_t, LinearRows_8u_Cn);
TOMELET_LINEAR_ROWS(uint16_t, uint16_t, WeightPair, uint16_t, LinearRows_16u_Cn);
// 32f uses float for row weights, column weights and rings alike.
TOMELET_LINEAR_ROWS(float, float, float, float, LinearRows_32f_Cn);
TOMELET_LINEAR_ROWS(int16_t, uint16_t, WeightPair, int16_t, LinearRows_16s_Cn);
TOMELET_LINEAR_ROWS(uint8_t, uint16_t, WeightPair, int16_t, LinearRows_8u_C1);
TOMELET_LINEAR_ROWS(uint16_t, uint16_t, WeightPair, uint16_t, LinearRows_16u_C1);
TOMELET_LINEAR_ROWS(float, float, float, float, LinearRows_32f_C1);
TOMELET_LINEAR_ROWS(int16_t, uint16_t, WeightPair, int16_t, LinearRows_16s_C1);

// Cubic managers take fractions rather than weights and use float rings whatever the sample type.
#define TOMELET_CUBIC_ROWS(T, name)                                                          \
  void name(const T* src, T* dst, int32_t srcStep, int32_t dstStep, int32_t dstWidth,        \
            int32_t dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,         \
            const float* rowFractions, const float* colFractions, float* ring0, float* ring1, \
            float* ring2, float* ring3, int32_t channels, int32_t layout)
TOMELET_CUBIC_ROWS(uint8_t, CubicRows_8u_Cn);
TOMELET_CUBIC_ROWS(uint16_t, CubicRows_16u_Cn);
TOMELET_CUBIC_ROWS(float, CubicRows_32f_Cn);
TOMELET_CUBIC_ROWS(uint8_t, CubicRows_8u_C1);
TOMELET_CUBIC_ROWS(uint16_t, CubicRows_16u_C1);
TOMELET_CUBIC_ROWS(float, CubicRows_32f_C1);

// ---- Classes 1-5 row managers: nearest, linear, cubic --------------------------------------
// Class 1 shares the Generic nearest managers and the Generic fixed-point linear ones; class
// 5 shares class 4's C3 and C1 nearest managers (see the class tables).

#define TOMELET_NEAREST_CLASS(sfx)                                                           \
  TOMELET_NEAREST_ROWS(uint8_t, NearestRows_8u_C3##sfx);                                     \
  TOMELET_NEAREST_ROWS(uint16_t, NearestRows_16u_C3##sfx);                                   \
  TOMELET_NEAREST_ROWS(float, NearestRows_32f_C3##sfx);                                      \
  TOMELET_NEAREST_ROWS(uint8_t, NearestRows_8u_C1##sfx);                                     \
  TOMELET_NEAREST_ROWS(uint16_t, NearestRows_16u_C1##sfx);                                   \
  TOMELET_NEAREST_ROWS(float, NearestRows_32f_C1##sfx);                                      \
  TOMELET_NEAREST_ROWS(uint8_t, NearestRows_8u_C4##sfx);                                     \
  TOMELET_NEAREST_ROWS(uint16_t, NearestRows_16u_C4##sfx);                                   \
  TOMELET_NEAREST_ROWS(float, NearestRows_32f_C4##sfx)
// Token pasting forms each name: NearestRows_8u_C3 with _Sse2 becomes NearestRows_8u_C3_Sse2.
// There is no _Sse expansion of this macro.
TOMELET_NEAREST_CLASS(_Sse2);
TOMELET_NEAREST_CLASS(_Sse3);
TOMELET_NEAREST_CLASS(_Ssse3);
TOMELET_NEAREST_ROWS(uint8_t, NearestRows_8u_C4_Sse41);
TOMELET_NEAREST_ROWS(uint16_t, NearestRows_16u_C4_Sse41);
TOMELET_NEAREST_ROWS(float, NearestRows_32f_C4_Sse41);
#undef TOMELET_NEAREST_CLASS

#define TOMELET_LINEAR_CLASS(sfx)                                                            \
  TOMELET_LINEAR_ROWS(uint8_t, uint16_t, WeightPair, int16_t, LinearRows_8u_Cn##sfx);        \
  TOMELET_LINEAR_ROWS(uint16_t, uint16_t, WeightPair, uint16_t, LinearRows_16u_Cn##sfx);     \
  TOMELET_LINEAR_ROWS(float, float, float, float, LinearRows_32f_Cn##sfx);                   \
  TOMELET_LINEAR_ROWS(int16_t, uint16_t, WeightPair, int16_t, LinearRows_16s_Cn##sfx);       \
  TOMELET_LINEAR_ROWS(uint8_t, uint16_t, WeightPair, int16_t, LinearRows_8u_C1##sfx);        \
  TOMELET_LINEAR_ROWS(uint16_t, uint16_t, WeightPair, uint16_t, LinearRows_16u_C1##sfx);     \
  TOMELET_LINEAR_ROWS(float, float, float, float, LinearRows_32f_C1##sfx);                   \
  TOMELET_LINEAR_ROWS(int16_t, uint16_t, WeightPair, int16_t, LinearRows_16s_C1##sfx)
TOMELET_LINEAR_ROWS(float, float, float, float, LinearRows_32f_Cn_Sse);
TOMELET_LINEAR_ROWS(float, float, float, float, LinearRows_32f_C1_Sse);
TOMELET_LINEAR_CLASS(_Sse2);
TOMELET_LINEAR_CLASS(_Sse3);
TOMELET_LINEAR_CLASS(_Ssse3);
TOMELET_LINEAR_CLASS(_Sse41);
#undef TOMELET_LINEAR_CLASS

#define TOMELET_CUBIC_CLASS(sfx)                                                             \
  TOMELET_CUBIC_ROWS(uint8_t, CubicRows_8u_Cn##sfx);                                         \
  TOMELET_CUBIC_ROWS(uint16_t, CubicRows_16u_Cn##sfx);                                       \
  TOMELET_CUBIC_ROWS(float, CubicRows_32f_Cn##sfx);                                          \
  TOMELET_CUBIC_ROWS(uint8_t, CubicRows_8u_C1##sfx);                                         \
  TOMELET_CUBIC_ROWS(uint16_t, CubicRows_16u_C1##sfx);                                       \
  TOMELET_CUBIC_ROWS(float, CubicRows_32f_C1##sfx)
// Every class from 1 to 5 declares its own six cubic managers, in addition to the unsuffixed
// Generic ones above.
TOMELET_CUBIC_CLASS(_Sse);
TOMELET_CUBIC_CLASS(_Sse2);
TOMELET_CUBIC_CLASS(_Sse3);
TOMELET_CUBIC_CLASS(_Ssse3);
TOMELET_CUBIC_CLASS(_Sse41);
#undef TOMELET_CUBIC_CLASS
#undef TOMELET_CUBIC_ROWS
#undef TOMELET_LINEAR_ROWS
#undef TOMELET_NEAREST_ROWS

// ---- Lanczos row managers, every class ---------------------------------------------------------

// The Cn and C1 managers take the same arguments.
#define TOMELET_LANCZOS_ROWS(T, name)                                                        \
  void name(const T* src, T* dst, int32_t srcStep, int32_t dstStep, int32_t dstWidth,        \
            int32_t dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,         \
            const float* rowWeights, const float* colWeights, float* ring0, float* ring1,    \
            float* ring2, float* ring3, float* ring4, float* ring5, int32_t leftAvailable,   \
            int32_t topAvailable, int32_t sourceColumns, int32_t sourceRows,                 \
            int32_t verticalEnlarge, int32_t channels, int32_t layout)
// Unlike the nearest, linear and cubic class macros, this one is also expanded for class 0.
#define TOMELET_LANCZOS_CLASS(sfx)                                                           \
  TOMELET_LANCZOS_ROWS(uint8_t, LanczosRows_8u_Cn##sfx);                                     \
  TOMELET_LANCZOS_ROWS(uint16_t, LanczosRows_16u_Cn##sfx);                                   \
  TOMELET_LANCZOS_ROWS(float, LanczosRows_32f_Cn##sfx);                                      \
  TOMELET_LANCZOS_ROWS(uint8_t, LanczosRows_8u_C1##sfx);                                     \
  TOMELET_LANCZOS_ROWS(uint16_t, LanczosRows_16u_C1##sfx);                                   \
  TOMELET_LANCZOS_ROWS(float, LanczosRows_32f_C1##sfx)
// An empty argument leaves sfx blank, so this declares the Generic names such as
// LanczosRows_8u_Cn.
TOMELET_LANCZOS_CLASS();
TOMELET_LANCZOS_CLASS(_Sse);
TOMELET_LANCZOS_CLASS(_Sse2);
TOMELET_LANCZOS_CLASS(_Sse3);
TOMELET_LANCZOS_CLASS(_Ssse3);
TOMELET_LANCZOS_CLASS(_Sse41);
#undef TOMELET_LANCZOS_CLASS
#undef TOMELET_LANCZOS_ROWS

// ---- Super-sampling kernels, every class -------------------------------------------------------

#define TOMELET_SUPERSAMPLE(T, name)                                                         \
  ResampleStatus name(const T* src, T* dst, int32_t srcStep, int32_t dstStep,                \
                      int32_t srcColumns, int32_t dstWidth, int32_t dstHeight, double xScale, \
                      double yScale, double area, int32_t ratioMode, int32_t srcRows)
// Differs from TOMELET_SUPERSAMPLE only by the channels parameter before ratioMode, matching
// SuperSampleC3Fn.
#define TOMELET_SUPERSAMPLE_C3(T, name)                                                      \
  ResampleStatus name(const T* src, T* dst, int32_t srcStep, int32_t dstStep,                \
                      int32_t srcColumns, int32_t dstWidth, int32_t dstHeight, double xScale, \
                      double yScale, double area, int32_t channels, int32_t ratioMode,      \
                      int32_t srcRows)
// Nine kernels per class: 8u, 16u and 32f, each in C1, C4 and C3. These match the three arrays of
// three in SuperSampleKernelTable.
#define TOMELET_SUPERSAMPLE_CLASS(sfx)                                                       \
  TOMELET_SUPERSAMPLE(uint8_t, SuperSampleRows_8u_C1##sfx);                                  \
  TOMELET_SUPERSAMPLE(uint8_t, SuperSampleRows_8u_C4##sfx);                                  \
  TOMELET_SUPERSAMPLE_C3(uint8_t, SuperSampleRows_8u_C3##sfx);                               \
  TOMELET_SUPERSAMPLE(uint16_t, SuperSampleRows_16u_C1##sfx);                                \
  TOMELET_SUPERSAMPLE(uint16_t, SuperSampleRows_16u_C4##sfx);                                \
  TOMELET_SUPERSAMPLE_C3(uint16_t, SuperSampleRows_16u_C3##sfx);                             \
  TOMELET_SUPERSAMPLE(float, SuperSampleRows_32f_C1##sfx);                                   \
  TOMELET_SUPERSAMPLE(float, SuperSampleRows_32f_C4##sfx);                                   \
  TOMELET_SUPERSAMPLE_C3(float, SuperSampleRows_32f_C3##sfx)
// The empty suffix yields the Generic names such as SuperSampleRows_8u_C1.
TOMELET_SUPERSAMPLE_CLASS();
TOMELET_SUPERSAMPLE_CLASS(_Sse);
TOMELET_SUPERSAMPLE_CLASS(_Sse2);
TOMELET_SUPERSAMPLE_CLASS(_Sse3);
TOMELET_SUPERSAMPLE_CLASS(_Ssse3);
TOMELET_SUPERSAMPLE_CLASS(_Sse41);
#undef TOMELET_SUPERSAMPLE_CLASS
#undef TOMELET_SUPERSAMPLE_C3
#undef TOMELET_SUPERSAMPLE

// ---- Weighted-tap row managers (fill slots no driver selects), every class ---------------------

#define TOMELET_FOURTAP_CN(T, name)                                                          \
  void name(const T* src, T* dst, int32_t srcStep, int32_t dstStep, int32_t dstWidth,        \
            int32_t dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,         \
            const float* rowWeights, const float* colWeights, float* ring0, float* ring1,    \
            float* ring2, float* ring3, int32_t channels, int32_t layout)
// No channels or layout here. The Slot specialisation for this shape supplies the two missing
// FourTapRowsFn arguments by discarding them.
#define TOMELET_FOURTAP_C1(T, name)                                                          \
  void name(const T* src, T* dst, int32_t srcStep, int32_t dstStep, int32_t dstWidth,        \
            int32_t dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,         \
            const float* rowWeights, const float* colWeights, float* ring0, float* ring1,    \
            float* ring2, float* ring3)
#define TOMELET_SIXTAP_CN(T, name)                                                           \
  void name(const T* src, T* dst, int32_t srcStep, int32_t dstStep, int32_t dstWidth,        \
            int32_t dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,         \
            const float* rowWeights, const float* colWeights, float* ring0, float* ring1,    \
            float* ring2, float* ring3, float* ring4, float* ring5, int32_t channels,        \
            int32_t layout)
// Like the four-tap C1 form, this lacks channels and layout, so its Slot adapter drops them.
#define TOMELET_SIXTAP_C1(T, name)                                                           \
  void name(const T* src, T* dst, int32_t srcStep, int32_t dstStep, int32_t dstWidth,        \
            int32_t dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,         \
            const float* rowWeights, const float* colWeights, float* ring0, float* ring1,    \
            float* ring2, float* ring3, float* ring4, float* ring5)
// Sixteen managers per class: four-tap and six-tap, Cn and C1, each for 8u, 16u, 32f and 16s. That
// matches the four-slot order of their table groups.
#define TOMELET_WEIGHTED_CLASS(sfx)                                                          \
  TOMELET_FOURTAP_CN(uint8_t, FourTapRows_8u_Cn##sfx);                                       \
  TOMELET_FOURTAP_CN(uint16_t, FourTapRows_16u_Cn##sfx);                                     \
  TOMELET_FOURTAP_CN(float, FourTapRows_32f_Cn##sfx);                                        \
  TOMELET_FOURTAP_CN(int16_t, FourTapRows_16s_Cn##sfx);                                      \
  TOMELET_FOURTAP_C1(uint8_t, FourTapRows_8u_C1##sfx);                                       \
  TOMELET_FOURTAP_C1(uint16_t, FourTapRows_16u_C1##sfx);                                     \
  TOMELET_FOURTAP_C1(float, FourTapRows_32f_C1##sfx);                                        \
  TOMELET_FOURTAP_C1(int16_t, FourTapRows_16s_C1##sfx);                                      \
  TOMELET_SIXTAP_CN(uint8_t, SixTapRows_8u_Cn##sfx);                                         \
  TOMELET_SIXTAP_CN(uint16_t, SixTapRows_16u_Cn##sfx);                                       \
  TOMELET_SIXTAP_CN(float, SixTapRows_32f_Cn##sfx);                                          \
  TOMELET_SIXTAP_CN(int16_t, SixTapRows_16s_Cn##sfx);                                        \
  TOMELET_SIXTAP_C1(uint8_t, SixTapRows_8u_C1##sfx);                                         \
  TOMELET_SIXTAP_C1(uint16_t, SixTapRows_16u_C1##sfx);                                       \
  TOMELET_SIXTAP_C1(float, SixTapRows_32f_C1##sfx);                                          \
  TOMELET_SIXTAP_C1(int16_t, SixTapRows_16s_C1##sfx)
// The empty suffix declares the Generic set. Each of the six classes gets the full sixteen.
TOMELET_WEIGHTED_CLASS();
TOMELET_WEIGHTED_CLASS(_Sse);
TOMELET_WEIGHTED_CLASS(_Sse2);
TOMELET_WEIGHTED_CLASS(_Sse3);
TOMELET_WEIGHTED_CLASS(_Ssse3);
TOMELET_WEIGHTED_CLASS(_Sse41);
#undef TOMELET_WEIGHTED_CLASS
#undef TOMELET_SIXTAP_C1
#undef TOMELET_SIXTAP_CN
#undef TOMELET_FOURTAP_C1
#undef TOMELET_FOURTAP_CN

}  // namespace tomelet
