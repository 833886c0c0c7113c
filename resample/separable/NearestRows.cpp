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

// The loop shapes of the other classes; every shape copies the same samples.
enum class Shape {
  PixelPerStep,    // one pixel per step
  TwoPixels,       // two pixels per step, then the odd one
  SampleLoop,      // one pixel per step, its samples in an inner loop
};

template <typename T, int Samples>
inline void CopyPixel(T* out, const T* in) {
  std::memcpy(out, in, Samples * sizeof(T));
}

template <Shape S, typename T, int Samples>
void NearestRowsShaped(const T* src, T* dst, int32_t dstStep, int32_t dstWidth,
                       int32_t dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                       int32_t stride) {
  if (dstWidth <= 0) return;
  for (int32_t i = 0; i < dstHeight; ++i) {
    const T* srcRow = src + rowOffsets[i];
    T* dstRow = dst + static_cast<ptrdiff_t>(i) * dstStep;
    int32_t j = 0;
    if constexpr (S == Shape::TwoPixels) {
      for (; j + 1 < dstWidth; j += 2) {
        CopyPixel<T, Samples>(dstRow + static_cast<ptrdiff_t>(j) * stride,
                              srcRow + colOffsets[j]);
        CopyPixel<T, Samples>(dstRow + static_cast<ptrdiff_t>(j + 1) * stride,
                              srcRow + colOffsets[j + 1]);
      }
    }
    for (; j < dstWidth; ++j) {
      T* out = dstRow + static_cast<ptrdiff_t>(j) * stride;
      const T* in = srcRow + colOffsets[j];
      if constexpr (S == Shape::SampleLoop) {
        // Whole samples through memcpy, so a float moves as its 32-bit pattern.
        for (int c = 0; c < Samples; ++c) std::memcpy(out + c, in + c, sizeof(T));
      } else {
        CopyPixel<T, Samples>(out, in);
      }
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

// Classes 2-5. Class 1 uses the managers above; class 5 uses class 4's C3 and C1 managers.
#define TOMELET_NEAREST_SHAPED(name, shape, T, samples, stride)                              \
  void name(const T* src, T* dst, int32_t dstStep, int32_t dstWidth, int32_t dstHeight,      \
            const int32_t* rowOffsets, const int32_t* colOffsets, int32_t channels) {        \
    (void)channels;                                                                          \
    NearestRowsShaped<Shape::shape, T, samples>(src, dst, dstStep, dstWidth, dstHeight,      \
                                                rowOffsets, colOffsets, stride);             \
  }
#define TOMELET_NEAREST_CLASS(sfx, shapeC3C1, shapeC4)                                       \
  TOMELET_NEAREST_SHAPED(NearestRows_8u_C3##sfx, shapeC3C1, uint8_t, 3, channels)            \
  TOMELET_NEAREST_SHAPED(NearestRows_16u_C3##sfx, shapeC3C1, uint16_t, 3, channels)          \
  TOMELET_NEAREST_SHAPED(NearestRows_32f_C3##sfx, shapeC3C1, float, 3, channels)             \
  TOMELET_NEAREST_SHAPED(NearestRows_8u_C1##sfx, shapeC3C1, uint8_t, 1, 1)                   \
  TOMELET_NEAREST_SHAPED(NearestRows_16u_C1##sfx, shapeC3C1, uint16_t, 1, 1)                 \
  TOMELET_NEAREST_SHAPED(NearestRows_32f_C1##sfx, shapeC3C1, float, 1, 1)                    \
  TOMELET_NEAREST_SHAPED(NearestRows_8u_C4##sfx, shapeC4, uint8_t, 4, 4)                     \
  TOMELET_NEAREST_SHAPED(NearestRows_16u_C4##sfx, shapeC4, uint16_t, 4, 4)                   \
  TOMELET_NEAREST_SHAPED(NearestRows_32f_C4##sfx, shapeC4, float, 4, 4)
TOMELET_NEAREST_CLASS(_Sse2, PixelPerStep, SampleLoop)
TOMELET_NEAREST_CLASS(_Sse3, TwoPixels, PixelPerStep)
TOMELET_NEAREST_CLASS(_Ssse3, TwoPixels, PixelPerStep)
TOMELET_NEAREST_SHAPED(NearestRows_8u_C4_Sse41, PixelPerStep, uint8_t, 4, 4)
TOMELET_NEAREST_SHAPED(NearestRows_16u_C4_Sse41, PixelPerStep, uint16_t, 4, 4)
TOMELET_NEAREST_SHAPED(NearestRows_32f_C4_Sse41, PixelPerStep, float, 4, 4)
#undef TOMELET_NEAREST_CLASS
#undef TOMELET_NEAREST_SHAPED

}  // namespace tomelet
