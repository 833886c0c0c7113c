// The tables of classes 1-5 (Sse, Sse2, Sse3, Ssse3, Sse41) and their members records.
// Nothing selects these classes at run time; each is a complete alternative to class 0,
// reached through its own front ends (ResizeRgb8Impl_Sse ...).
//
// Where each family's members go:
// - nearest, linear, cubic (slots 0-25): resample/separable (NearestRows, LinearRows,
//   CubicRows); where a slot holds a lower class's member, that member keeps its name.
// - four-tap and six-tap weighted filters (slots 26-33, 40-47): resample/weighted.
// - Lanczos (slots 34-39): resample/separable (LanczosRows).
// - super-sampling kernels: resample/supersample, one set of nine per class, none shared.
// Every slot is filled; the drivers would answer an empty one with BadInterpolation.

#include "resample/core/RowManagers.h"

namespace tomelet {

// ---- Class 1 (Sse) ----------------------------------------------------------------------

const RowManagerTable RowManagers_Sse = {
    // NearestC3, NearestC1, NearestC4: the Generic managers.
    {Slot<&NearestRows_8u_C3>, Slot<&NearestRows_16u_C3>, Slot<&NearestRows_32f_C3>,
     Slot<&NearestRows_16u_C3>},
    {Slot<&NearestRows_8u_C1>, Slot<&NearestRows_16u_C1>, Slot<&NearestRows_32f_C1>,
     Slot<&NearestRows_16u_C1>},
    {Slot<&NearestRows_8u_C4>, Slot<&NearestRows_16u_C4>, Slot<&NearestRows_32f_C4>,
     Slot<&NearestRows_16u_C4>},
    // LinearCn, LinearC1: the Generic fixed-point managers; the float ones are the class's.
    {Slot<&LinearRows_8u_Cn>, Slot<&LinearRows_16u_Cn>, Slot<&LinearRows_32f_Cn_Sse>,
     Slot<&LinearRows_16s_Cn>},
    {Slot<&LinearRows_8u_C1>, Slot<&LinearRows_16u_C1>, Slot<&LinearRows_32f_C1_Sse>,
     Slot<&LinearRows_16s_C1>},
    // CubicCn, CubicC1
    {Slot<&CubicRows_8u_Cn_Sse>, Slot<&CubicRows_16u_Cn_Sse>, Slot<&CubicRows_32f_Cn_Sse>},
    {Slot<&CubicRows_8u_C1_Sse>, Slot<&CubicRows_16u_C1_Sse>, Slot<&CubicRows_32f_C1_Sse>},
    // FourTapCn, FourTapC1: the float slots hold the Generic managers.
    {Slot<&FourTapRows_8u_Cn_Sse>, Slot<&FourTapRows_16u_Cn_Sse>,
     Slot<&FourTapRows_32f_Cn>, Slot<&FourTapRows_16s_Cn_Sse>},
    {Slot<&FourTapRows_8u_C1_Sse>, Slot<&FourTapRows_16u_C1_Sse>,
     Slot<&FourTapRows_32f_C1>, Slot<&FourTapRows_16s_C1_Sse>},
    // LanczosCn, LanczosC1
    {Slot<&LanczosRows_8u_Cn_Sse>, Slot<&LanczosRows_16u_Cn_Sse>,
     Slot<&LanczosRows_32f_Cn_Sse>},
    {Slot<&LanczosRows_8u_C1_Sse>, Slot<&LanczosRows_16u_C1_Sse>,
     Slot<&LanczosRows_32f_C1_Sse>},
    // SixTapCn, SixTapC1: the float slots hold the Generic managers.
    {Slot<&SixTapRows_8u_Cn_Sse>, Slot<&SixTapRows_16u_Cn_Sse>,
     Slot<&SixTapRows_32f_Cn>, Slot<&SixTapRows_16s_Cn_Sse>},
    {Slot<&SixTapRows_8u_C1_Sse>, Slot<&SixTapRows_16u_C1_Sse>,
     Slot<&SixTapRows_32f_C1>, Slot<&SixTapRows_16s_C1_Sse>},
};

// ---- Class 2 (Sse2): its own member in every slot ---------------------------------------

const RowManagerTable RowManagers_Sse2 = {
    // NearestC3, NearestC1, NearestC4
    {Slot<&NearestRows_8u_C3_Sse2>, Slot<&NearestRows_16u_C3_Sse2>,
     Slot<&NearestRows_32f_C3_Sse2>, Slot<&NearestRows_16u_C3_Sse2>},
    {Slot<&NearestRows_8u_C1_Sse2>, Slot<&NearestRows_16u_C1_Sse2>,
     Slot<&NearestRows_32f_C1_Sse2>, Slot<&NearestRows_16u_C1_Sse2>},
    {Slot<&NearestRows_8u_C4_Sse2>, Slot<&NearestRows_16u_C4_Sse2>,
     Slot<&NearestRows_32f_C4_Sse2>, Slot<&NearestRows_16u_C4_Sse2>},
    // LinearCn, LinearC1
    {Slot<&LinearRows_8u_Cn_Sse2>, Slot<&LinearRows_16u_Cn_Sse2>,
     Slot<&LinearRows_32f_Cn_Sse2>, Slot<&LinearRows_16s_Cn_Sse2>},
    {Slot<&LinearRows_8u_C1_Sse2>, Slot<&LinearRows_16u_C1_Sse2>,
     Slot<&LinearRows_32f_C1_Sse2>, Slot<&LinearRows_16s_C1_Sse2>},
    // CubicCn, CubicC1
    {Slot<&CubicRows_8u_Cn_Sse2>, Slot<&CubicRows_16u_Cn_Sse2>, Slot<&CubicRows_32f_Cn_Sse2>},
    {Slot<&CubicRows_8u_C1_Sse2>, Slot<&CubicRows_16u_C1_Sse2>, Slot<&CubicRows_32f_C1_Sse2>},
    // FourTapCn, FourTapC1
    {Slot<&FourTapRows_8u_Cn_Sse2>, Slot<&FourTapRows_16u_Cn_Sse2>,
     Slot<&FourTapRows_32f_Cn_Sse2>, Slot<&FourTapRows_16s_Cn_Sse2>},
    {Slot<&FourTapRows_8u_C1_Sse2>, Slot<&FourTapRows_16u_C1_Sse2>,
     Slot<&FourTapRows_32f_C1_Sse2>, Slot<&FourTapRows_16s_C1_Sse2>},
    // LanczosCn, LanczosC1
    {Slot<&LanczosRows_8u_Cn_Sse2>, Slot<&LanczosRows_16u_Cn_Sse2>,
     Slot<&LanczosRows_32f_Cn_Sse2>},
    {Slot<&LanczosRows_8u_C1_Sse2>, Slot<&LanczosRows_16u_C1_Sse2>,
     Slot<&LanczosRows_32f_C1_Sse2>},
    // SixTapCn, SixTapC1
    {Slot<&SixTapRows_8u_Cn_Sse2>, Slot<&SixTapRows_16u_Cn_Sse2>,
     Slot<&SixTapRows_32f_Cn_Sse2>, Slot<&SixTapRows_16s_Cn_Sse2>},
    {Slot<&SixTapRows_8u_C1_Sse2>, Slot<&SixTapRows_16u_C1_Sse2>,
     Slot<&SixTapRows_32f_C1_Sse2>, Slot<&SixTapRows_16s_C1_Sse2>},
};

// ---- Class 3 (Sse3) -----------------------------------------------------------------------

const RowManagerTable RowManagers_Sse3 = {
    // NearestC3, NearestC1, NearestC4
    {Slot<&NearestRows_8u_C3_Sse3>, Slot<&NearestRows_16u_C3_Sse3>,
     Slot<&NearestRows_32f_C3_Sse3>, Slot<&NearestRows_16u_C3_Sse3>},
    {Slot<&NearestRows_8u_C1_Sse3>, Slot<&NearestRows_16u_C1_Sse3>,
     Slot<&NearestRows_32f_C1_Sse3>, Slot<&NearestRows_16u_C1_Sse3>},
    {Slot<&NearestRows_8u_C4_Sse3>, Slot<&NearestRows_16u_C4_Sse3>,
     Slot<&NearestRows_32f_C4_Sse3>, Slot<&NearestRows_16u_C4_Sse3>},
    // LinearCn, LinearC1
    {Slot<&LinearRows_8u_Cn_Sse3>, Slot<&LinearRows_16u_Cn_Sse3>,
     Slot<&LinearRows_32f_Cn_Sse3>, Slot<&LinearRows_16s_Cn_Sse3>},
    {Slot<&LinearRows_8u_C1_Sse3>, Slot<&LinearRows_16u_C1_Sse3>,
     Slot<&LinearRows_32f_C1_Sse3>, Slot<&LinearRows_16s_C1_Sse3>},
    // CubicCn, CubicC1
    {Slot<&CubicRows_8u_Cn_Sse3>, Slot<&CubicRows_16u_Cn_Sse3>, Slot<&CubicRows_32f_Cn_Sse3>},
    {Slot<&CubicRows_8u_C1_Sse3>, Slot<&CubicRows_16u_C1_Sse3>, Slot<&CubicRows_32f_C1_Sse3>},
    // FourTapCn, FourTapC1 (FourTapC1 float slot: FourTapRows_32f_C1_Sse2)
    {Slot<&FourTapRows_8u_Cn_Sse3>, Slot<&FourTapRows_16u_Cn_Sse3>,
     Slot<&FourTapRows_32f_Cn_Sse3>, Slot<&FourTapRows_16s_Cn_Sse3>},
    {Slot<&FourTapRows_8u_C1_Sse3>, Slot<&FourTapRows_16u_C1_Sse3>,
     Slot<&FourTapRows_32f_C1_Sse2>, Slot<&FourTapRows_16s_C1_Sse3>},
    // LanczosCn, LanczosC1
    {Slot<&LanczosRows_8u_Cn_Sse3>, Slot<&LanczosRows_16u_Cn_Sse3>,
     Slot<&LanczosRows_32f_Cn_Sse3>},
    {Slot<&LanczosRows_8u_C1_Sse3>, Slot<&LanczosRows_16u_C1_Sse3>,
     Slot<&LanczosRows_32f_C1_Sse3>},
    // SixTapCn, SixTapC1
    {Slot<&SixTapRows_8u_Cn_Sse3>, Slot<&SixTapRows_16u_Cn_Sse3>,
     Slot<&SixTapRows_32f_Cn_Sse3>, Slot<&SixTapRows_16s_Cn_Sse3>},
    {Slot<&SixTapRows_8u_C1_Sse3>, Slot<&SixTapRows_16u_C1_Sse3>,
     Slot<&SixTapRows_32f_C1_Sse3>, Slot<&SixTapRows_16s_C1_Sse3>},
};

// ---- Class 4 (Ssse3): its own member in every slot --------------------------------------

const RowManagerTable RowManagers_Ssse3 = {
    // NearestC3, NearestC1, NearestC4
    {Slot<&NearestRows_8u_C3_Ssse3>, Slot<&NearestRows_16u_C3_Ssse3>,
     Slot<&NearestRows_32f_C3_Ssse3>, Slot<&NearestRows_16u_C3_Ssse3>},
    {Slot<&NearestRows_8u_C1_Ssse3>, Slot<&NearestRows_16u_C1_Ssse3>,
     Slot<&NearestRows_32f_C1_Ssse3>, Slot<&NearestRows_16u_C1_Ssse3>},
    {Slot<&NearestRows_8u_C4_Ssse3>, Slot<&NearestRows_16u_C4_Ssse3>,
     Slot<&NearestRows_32f_C4_Ssse3>, Slot<&NearestRows_16u_C4_Ssse3>},
    // LinearCn, LinearC1
    {Slot<&LinearRows_8u_Cn_Ssse3>, Slot<&LinearRows_16u_Cn_Ssse3>,
     Slot<&LinearRows_32f_Cn_Ssse3>, Slot<&LinearRows_16s_Cn_Ssse3>},
    {Slot<&LinearRows_8u_C1_Ssse3>, Slot<&LinearRows_16u_C1_Ssse3>,
     Slot<&LinearRows_32f_C1_Ssse3>, Slot<&LinearRows_16s_C1_Ssse3>},
    // CubicCn, CubicC1
    {Slot<&CubicRows_8u_Cn_Ssse3>, Slot<&CubicRows_16u_Cn_Ssse3>, Slot<&CubicRows_32f_Cn_Ssse3>},
    {Slot<&CubicRows_8u_C1_Ssse3>, Slot<&CubicRows_16u_C1_Ssse3>, Slot<&CubicRows_32f_C1_Ssse3>},
    // FourTapCn, FourTapC1
    {Slot<&FourTapRows_8u_Cn_Ssse3>, Slot<&FourTapRows_16u_Cn_Ssse3>,
     Slot<&FourTapRows_32f_Cn_Ssse3>, Slot<&FourTapRows_16s_Cn_Ssse3>},
    {Slot<&FourTapRows_8u_C1_Ssse3>, Slot<&FourTapRows_16u_C1_Ssse3>,
     Slot<&FourTapRows_32f_C1_Ssse3>, Slot<&FourTapRows_16s_C1_Ssse3>},
    // LanczosCn, LanczosC1
    {Slot<&LanczosRows_8u_Cn_Ssse3>, Slot<&LanczosRows_16u_Cn_Ssse3>,
     Slot<&LanczosRows_32f_Cn_Ssse3>},
    {Slot<&LanczosRows_8u_C1_Ssse3>, Slot<&LanczosRows_16u_C1_Ssse3>,
     Slot<&LanczosRows_32f_C1_Ssse3>},
    // SixTapCn, SixTapC1
    {Slot<&SixTapRows_8u_Cn_Ssse3>, Slot<&SixTapRows_16u_Cn_Ssse3>,
     Slot<&SixTapRows_32f_Cn_Ssse3>, Slot<&SixTapRows_16s_Cn_Ssse3>},
    {Slot<&SixTapRows_8u_C1_Ssse3>, Slot<&SixTapRows_16u_C1_Ssse3>,
     Slot<&SixTapRows_32f_C1_Ssse3>, Slot<&SixTapRows_16s_C1_Ssse3>},
};

// ---- Class 5 (Sse41) --------------------------------------------------------------------

const RowManagerTable RowManagers_Sse41 = {
    // NearestC3, NearestC1: class 4's managers; NearestC4: the class's own.
    {Slot<&NearestRows_8u_C3_Ssse3>, Slot<&NearestRows_16u_C3_Ssse3>,
     Slot<&NearestRows_32f_C3_Ssse3>, Slot<&NearestRows_16u_C3_Ssse3>},
    {Slot<&NearestRows_8u_C1_Ssse3>, Slot<&NearestRows_16u_C1_Ssse3>,
     Slot<&NearestRows_32f_C1_Ssse3>, Slot<&NearestRows_16u_C1_Ssse3>},
    {Slot<&NearestRows_8u_C4_Sse41>, Slot<&NearestRows_16u_C4_Sse41>,
     Slot<&NearestRows_32f_C4_Sse41>, Slot<&NearestRows_16u_C4_Sse41>},
    // LinearCn, LinearC1
    {Slot<&LinearRows_8u_Cn_Sse41>, Slot<&LinearRows_16u_Cn_Sse41>,
     Slot<&LinearRows_32f_Cn_Sse41>, Slot<&LinearRows_16s_Cn_Sse41>},
    {Slot<&LinearRows_8u_C1_Sse41>, Slot<&LinearRows_16u_C1_Sse41>,
     Slot<&LinearRows_32f_C1_Sse41>, Slot<&LinearRows_16s_C1_Sse41>},
    // CubicCn, CubicC1
    {Slot<&CubicRows_8u_Cn_Sse41>, Slot<&CubicRows_16u_Cn_Sse41>, Slot<&CubicRows_32f_Cn_Sse41>},
    {Slot<&CubicRows_8u_C1_Sse41>, Slot<&CubicRows_16u_C1_Sse41>, Slot<&CubicRows_32f_C1_Sse41>},
    // FourTapCn, FourTapC1 (float slots: FourTapRows_32f_Cn_Ssse3, FourTapRows_32f_C1_Ssse3)
    {Slot<&FourTapRows_8u_Cn_Sse41>, Slot<&FourTapRows_16u_Cn_Sse41>,
     Slot<&FourTapRows_32f_Cn_Ssse3>, Slot<&FourTapRows_16s_Cn_Sse41>},
    {Slot<&FourTapRows_8u_C1_Sse41>, Slot<&FourTapRows_16u_C1_Sse41>,
     Slot<&FourTapRows_32f_C1_Ssse3>, Slot<&FourTapRows_16s_C1_Sse41>},
    // LanczosCn, LanczosC1
    {Slot<&LanczosRows_8u_Cn_Sse41>, Slot<&LanczosRows_16u_Cn_Sse41>,
     Slot<&LanczosRows_32f_Cn_Sse41>},
    {Slot<&LanczosRows_8u_C1_Sse41>, Slot<&LanczosRows_16u_C1_Sse41>,
     Slot<&LanczosRows_32f_C1_Sse41>},
    // SixTapCn, SixTapC1
    {Slot<&SixTapRows_8u_Cn_Sse41>, Slot<&SixTapRows_16u_Cn_Sse41>,
     Slot<&SixTapRows_32f_Cn_Sse41>, Slot<&SixTapRows_16s_Cn_Sse41>},
    {Slot<&SixTapRows_8u_C1_Sse41>, Slot<&SixTapRows_16u_C1_Sse41>,
     Slot<&SixTapRows_32f_C1_Sse41>, Slot<&SixTapRows_16s_C1_Sse41>},
};

// ---- Super-sampling kernels: C1, C4, C3; each 8u, 16u, 32f ---------------------------------

const SuperSampleKernelTable SuperSampleKernels_Sse = {
    {Slot<&SuperSampleRows_8u_C1_Sse>, Slot<&SuperSampleRows_16u_C1_Sse>,
     Slot<&SuperSampleRows_32f_C1_Sse>},
    {Slot<&SuperSampleRows_8u_C4_Sse>, Slot<&SuperSampleRows_16u_C4_Sse>,
     Slot<&SuperSampleRows_32f_C4_Sse>},
    {Slot<&SuperSampleRows_8u_C3_Sse>, Slot<&SuperSampleRows_16u_C3_Sse>,
     Slot<&SuperSampleRows_32f_C3_Sse>},
};

// The driver reaches this table through the second field of Sse2Members. It takes the row by
// layout and the column by sampleType, so interleaved four-channel data runs a kernel from the C4
// row, and planar input of any layout runs a kernel from the C1 row once per plane.
// RowManagers_Sse3 and RowManagers_Sse41 borrow lower classes' managers in some slots, but each
// kernel table here names only its own class's kernels. A kernel changed for one class therefore
// reaches no other class through these tables.
const SuperSampleKernelTable SuperSampleKernels_Sse2 = {
    {Slot<&SuperSampleRows_8u_C1_Sse2>, Slot<&SuperSampleRows_16u_C1_Sse2>,
     Slot<&SuperSampleRows_32f_C1_Sse2>},
    {Slot<&SuperSampleRows_8u_C4_Sse2>, Slot<&SuperSampleRows_16u_C4_Sse2>,
     Slot<&SuperSampleRows_32f_C4_Sse2>},
    {Slot<&SuperSampleRows_8u_C3_Sse2>, Slot<&SuperSampleRows_16u_C3_Sse2>,
     Slot<&SuperSampleRows_32f_C3_Sse2>},
};

// Every kernel in a row gets the arguments the driver works out: the source and destination
// origins and steps, srcColumns, the output size, both scales, area, ratioMode and clippedHeight.
// Kernels in the C3 row also get channels and are held as SuperSampleC3Fn; the other rows are held
// as SuperSampleFn. The driver returns a kernel's status unchanged, and for planar input a failing
// plane ends the call.
const SuperSampleKernelTable SuperSampleKernels_Sse3 = {
    {Slot<&SuperSampleRows_8u_C1_Sse3>, Slot<&SuperSampleRows_16u_C1_Sse3>,
     Slot<&SuperSampleRows_32f_C1_Sse3>},
    {Slot<&SuperSampleRows_8u_C4_Sse3>, Slot<&SuperSampleRows_16u_C4_Sse3>,
     Slot<&SuperSampleRows_32f_C4_Sse3>},
    {Slot<&SuperSampleRows_8u_C3_Sse3>, Slot<&SuperSampleRows_16u_C3_Sse3>,
     Slot<&SuperSampleRows_32f_C3_Sse3>},
};

// Layout 1 and planar input both run this table's C1 row. A C1 kernel is therefore handed either a
// packed single-channel origin or the origin of one plane, offset in both cases by roiX times the
// element size, with the same srcStep and dstStep. ResizeSuperSample_Ssse3 reaches the table
// through Ssse3Members.
const SuperSampleKernelTable SuperSampleKernels_Ssse3 = {
    {Slot<&SuperSampleRows_8u_C1_Ssse3>, Slot<&SuperSampleRows_16u_C1_Ssse3>,
     Slot<&SuperSampleRows_32f_C1_Ssse3>},
    {Slot<&SuperSampleRows_8u_C4_Ssse3>, Slot<&SuperSampleRows_16u_C4_Ssse3>,
     Slot<&SuperSampleRows_32f_C4_Ssse3>},
    {Slot<&SuperSampleRows_8u_C3_Ssse3>, Slot<&SuperSampleRows_16u_C3_Ssse3>,
     Slot<&SuperSampleRows_32f_C3_Ssse3>},
};

// All nine entries are class 5 kernels, even though RowManagers_Sse41 keeps class 4 managers in
// its NearestC3 and NearestC1 rows and in its FourTap float slots; the two tables of a class are
// filled independently. A null slot here would make the driver return BadInterpolation only after
// every check has passed, and before any source pixel is read.
const SuperSampleKernelTable SuperSampleKernels_Sse41 = {
    {Slot<&SuperSampleRows_8u_C1_Sse41>, Slot<&SuperSampleRows_16u_C1_Sse41>,
     Slot<&SuperSampleRows_32f_C1_Sse41>},
    {Slot<&SuperSampleRows_8u_C4_Sse41>, Slot<&SuperSampleRows_16u_C4_Sse41>,
     Slot<&SuperSampleRows_32f_C4_Sse41>},
    {Slot<&SuperSampleRows_8u_C3_Sse41>, Slot<&SuperSampleRows_16u_C3_Sse41>,
     Slot<&SuperSampleRows_32f_C3_Sse41>},
};

// ---- Members records ------------------------------------------------------------------------

const ResampleClassMembers SseMembers = {&RowManagers_Sse, &SuperSampleKernels_Sse,
                                         &LanczosWeights_Sse, nullptr};
// A record's fields are the row-manager table, the kernel table, and then two weight pointers.
// SseMembers puts LanczosWeights_Sse in the third field and null in the fourth, while classes 2 to
// 5 leave the third null and put their weights in the fourth. GenericMembers gives only three
// initializers, so its fourth field takes that member's default. A record copied from SseMembers
// is therefore not laid out like these.
const ResampleClassMembers Sse2Members = {&RowManagers_Sse2, &SuperSampleKernels_Sse2, nullptr,
                                          &LanczosWeights_Sse2};
// This record pairs class 3's own tables. Its row managers still hold the class 2
// FourTapRows_32f_C1_Sse2 in one slot, and that sharing shows only in the table, not in this
// record.
const ResampleClassMembers Sse3Members = {&RowManagers_Sse3, &SuperSampleKernels_Sse3, nullptr,
                                          &LanczosWeights_Sse3};
// Every table this record points to holds class 4 members. RowManagers_Sse41 reuses class 4
// Nearest managers and FourTap float managers, so a change to one of those also reaches class 5
// through Sse41Members.
const ResampleClassMembers Ssse3Members = {&RowManagers_Ssse3, &SuperSampleKernels_Ssse3,
                                           nullptr, &LanczosWeights_Ssse3};
// ResizeSuperSample_Sse41 hands this record to the driver, and the driver reads only its kernel
// table. The row-manager table and the weights pointer matter only to code that reads those
// fields.
const ResampleClassMembers Sse41Members = {&RowManagers_Sse41, &SuperSampleKernels_Sse41,
                                           nullptr, &LanczosWeights_Sse41};

// The array is indexed by class number: entry 0 is GenericMembers, and entries 1 to 5 follow Sse,
// Sse2, Sse3, Ssse3 and Sse41 in that order. With six initializers, a kProcessorClassCount below 6
// fails to compile, and any entries past the sixth would be null pointers. A lookup by class index
// must therefore stay below 6 unless those entries are filled.
const ResampleClassMembers* const ClassMembers[kProcessorClassCount] = {
    &GenericMembers, &SseMembers, &Sse2Members, &Sse3Members, &Ssse3Members, &Sse41Members};

}  // namespace tomelet
