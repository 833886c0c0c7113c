// Super-sampling kernels of the SSE4.1 class: the SSE3 arithmetic, with every floor taken
// by the SSE4.1 rounding instruction.
// The arithmetic is in SuperSampleArith.h, the walk in SuperSampleKernel.h.

#include <cstdint>

#include "resample/supersample/SuperSampleKernel.h"

namespace tomelet {

TOMELET_SUPERSAMPLE_CLASS_KERNELS(supersample::Sse41Arith, _Sse41, ZeroFill)

}  // namespace tomelet
