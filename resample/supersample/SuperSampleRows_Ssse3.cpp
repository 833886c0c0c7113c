// Super-sampling kernels of the SSSE3 class: the SSE3 arithmetic, bound to the class's own
// column-sum helpers.
// The arithmetic is in SuperSampleArith.h, the walk in SuperSampleKernel.h.

#include <cstdint>

#include "resample/supersample/SuperSampleKernel.h"

namespace tomelet {

TOMELET_SUPERSAMPLE_CLASS_KERNELS(supersample::Sse3Arith, _Ssse3, ZeroFill)

}  // namespace tomelet
