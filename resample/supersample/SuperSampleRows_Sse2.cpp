// Super-sampling kernels of the SSE2 class: float horizontal sums, one-channel runs added
// over four lanes from the run's first 16-byte boundary on.
// The arithmetic is in SuperSampleArith.h, the walk in SuperSampleKernel.h.

#include <cstdint>

#include "resample/supersample/SuperSampleKernel.h"

namespace tomelet {

TOMELET_SUPERSAMPLE_CLASS_KERNELS(supersample::Sse2Arith, _Sse2, ZeroFill)

}  // namespace tomelet
