// The class 0 tables: which row manager and super-sampling kernel fills each slot.
// Every slot is filled; the drivers would answer an empty one with BadInterpolation.

#include "resample/core/RowManagers.h"

namespace tomelet {

const RowManagerTable RowManagers = {
    // NearestC3, NearestC1, NearestC4: the 16s slot holds the 16u manager (a copy is a copy).
    {Slot<&NearestRows_8u_C3>, Slot<&NearestRows_16u_C3>, Slot<&NearestRows_32f_C3>,
     Slot<&NearestRows_16u_C3>},
    {Slot<&NearestRows_8u_C1>, Slot<&NearestRows_16u_C1>, Slot<&NearestRows_32f_C1>,
     Slot<&NearestRows_16u_C1>},
    {Slot<&NearestRows_8u_C4>, Slot<&NearestRows_16u_C4>, Slot<&NearestRows_32f_C4>,
     Slot<&NearestRows_16u_C4>},
    // LinearCn, LinearC1
    {Slot<&LinearRows_8u_Cn>, Slot<&LinearRows_16u_Cn>, Slot<&LinearRows_32f_Cn>,
     Slot<&LinearRows_16s_Cn>},
    {Slot<&LinearRows_8u_C1>, Slot<&LinearRows_16u_C1>, Slot<&LinearRows_32f_C1>,
     Slot<&LinearRows_16s_C1>},
    // CubicCn, CubicC1
    {Slot<&CubicRows_8u_Cn>, Slot<&CubicRows_16u_Cn>, Slot<&CubicRows_32f_Cn>},
    {Slot<&CubicRows_8u_C1>, Slot<&CubicRows_16u_C1>, Slot<&CubicRows_32f_C1>},
    // FourTapCn, FourTapC1 (no driver selects these)
    {Slot<&FourTapRows_8u_Cn>, Slot<&FourTapRows_16u_Cn>, Slot<&FourTapRows_32f_Cn>,
     Slot<&FourTapRows_16s_Cn>},
    {Slot<&FourTapRows_8u_C1>, Slot<&FourTapRows_16u_C1>, Slot<&FourTapRows_32f_C1>,
     Slot<&FourTapRows_16s_C1>},
    // LanczosCn, LanczosC1
    {Slot<&LanczosRows_8u_Cn>, Slot<&LanczosRows_16u_Cn>, Slot<&LanczosRows_32f_Cn>},
    {Slot<&LanczosRows_8u_C1>, Slot<&LanczosRows_16u_C1>, Slot<&LanczosRows_32f_C1>},
    // SixTapCn, SixTapC1 (no driver selects these)
    {Slot<&SixTapRows_8u_Cn>, Slot<&SixTapRows_16u_Cn>, Slot<&SixTapRows_32f_Cn>,
     Slot<&SixTapRows_16s_Cn>},
    {Slot<&SixTapRows_8u_C1>, Slot<&SixTapRows_16u_C1>, Slot<&SixTapRows_32f_C1>,
     Slot<&SixTapRows_16s_C1>},
};

const SuperSampleKernelTable SuperSampleKernels = {
    // C1, C4, C3; each 8u, 16u, 32f
    {Slot<&SuperSampleRows_8u_C1>, Slot<&SuperSampleRows_16u_C1>, Slot<&SuperSampleRows_32f_C1>},
    {Slot<&SuperSampleRows_8u_C4>, Slot<&SuperSampleRows_16u_C4>, Slot<&SuperSampleRows_32f_C4>},
    {Slot<&SuperSampleRows_8u_C3>, Slot<&SuperSampleRows_16u_C3>, Slot<&SuperSampleRows_32f_C3>},
};

const ResampleClassMembers GenericMembers = {&RowManagers, &SuperSampleKernels, &LanczosWeights};

}  // namespace tomelet
