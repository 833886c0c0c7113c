// Super-sampling (area-averaging) kernels of the generic class: double-precision weights
// and horizontal sums, rounded to float only where a value is stored (SuperSampleKernel.h).

#include <cstdint>

#include "resample/supersample/SuperSampleKernel.h"

namespace tomelet {

TOMELET_SUPERSAMPLE_CLASS_KERNELS(supersample::GenericArith, , ZeroFill)

}  // namespace tomelet
