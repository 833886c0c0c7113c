// Super-sampling kernels of the SSE class: the generic kernels a second time, bound to
// the class's own column-sum helpers.
// The arithmetic is in SuperSampleArith.h, the walk in SuperSampleKernel.h.

#include <cstdint>

#include "resample/supersample/SuperSampleKernel.h"

namespace tomelet {

TOMELET_SUPERSAMPLE_CLASS_KERNELS(supersample::GenericArith, _Sse, ZeroFill)

}  // namespace tomelet
