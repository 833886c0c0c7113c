// Nearest-neighbour row managers: every destination pixel is a copy of one source pixel.
// Samples move whole (floats as 32-bit words), so NaN payloads and signed zeros survive.

#include <cstddef>
#include <cstring>

#include "resample/core/RowManagers.h"

namespace tomelet {
namespace {

template <typename T, int Samples>
void NearestRows(const T* src, T* dst, int32_t dstStep, int32_t dstWidth, int32_t dstHeight,
                 const int32_t* rowOffsets, const int32_t* colOffsets, int32_t stride) {
  if (dstWidth <= 0) return;
  for (int32_t i = 0; i < dstHeight; ++i) {
    const T* srcRow = src + rowOffsets[i];
    T* dstRow = dst + static_cast<ptrdiff_t>(i) * dstStep;
    for (int32_t j = 0; j < dstWidth; ++j) {
      std::memcpy(dstRow + static_cast<ptrdiff_t>(j) * stride, srcRow + colOffsets[j],
                  Samples * sizeof(T));
    }
  }
}

}  // namespace

#define TOMELET_NEAREST(name, T, samples, stride)                                            \
  void name(const T* src, T* dst, int32_t dstStep, int32_t dstWidth, int32_t dstHeight,      \
            const int32_t* rowOffsets, const int32_t* colOffsets, int32_t channels) {        \
    (void)channels;                                                                          \
    NearestRows<T, samples>(src, dst, dstStep, dstWidth, dstHeight, rowOffsets, colOffsets,  \
                            stride);                                                         \
  }
// C3 writes at a pixel stride of channels; C1 and C4 ignore it.
TOMELET_NEAREST(NearestRows_8u_C3, uint8_t, 3, channels)
TOMELET_NEAREST(NearestRows_16u_C3, uint16_t, 3, channels)
TOMELET_NEAREST(NearestRows_32f_C3, float, 3, channels)
TOMELET_NEAREST(NearestRows_8u_C1, uint8_t, 1, 1)
TOMELET_NEAREST(NearestRows_16u_C1, uint16_t, 1, 1)
TOMELET_NEAREST(NearestRows_32f_C1, float, 1, 1)
TOMELET_NEAREST(NearestRows_8u_C4, uint8_t, 4, 4)
TOMELET_NEAREST(NearestRows_16u_C4, uint16_t, 4, 4)
TOMELET_NEAREST(NearestRows_32f_C4, float, 4, 4)
#undef TOMELET_NEAREST

}  // namespace tomelet
