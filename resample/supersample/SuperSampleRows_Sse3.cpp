// Super-sampling kernels of the SSE3 class: float horizontal sums, one-channel runs
// blocked over eight lanes from the run's first 16-byte boundary on, multi-channel runs in
// two interleaved partial sums.
// The arithmetic is in SuperSampleArith.h, the walk in SuperSampleKernel.h.

#include <cstdint>

#include "resample/supersample/SuperSampleKernel.h"

namespace tomelet {

TOMELET_SUPERSAMPLE_CLASS_KERNELS(supersample::Sse3Arith, _Sse3, ZeroFill)

}  // namespace tomelet
