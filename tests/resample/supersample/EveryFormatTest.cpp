// Every sample type and layout through the two drivers: the Lanczos managers and the
// super-sampling kernels behind each table slot, packed and planar, on uniform images
// in exactly sized buffers.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "resample/core/Resample.h"

namespace tomelet {
namespace {

struct Format {
  int32_t channels, layout, planar;
};
const Format kFormats[] = {{1, 1, 0}, {3, 3, 0}, {4, 3, 0}, {4, 4, 0}, {3, 3, 1}, {4, 4, 1}};

template <typename T>
constexpr int32_t kType = std::is_same_v<T, uint8_t> ? 0 : std::is_same_v<T, uint16_t> ? 1 : 2;

// Runs one request on a w x h image of `value` and returns the destination samples,
// plane after plane for planar data. Samples not resampled (the fourth of a C3 pixel at
// a stride of 4) start as `keep`.
template <typename T>
std::vector<T> Run(const Format& f, int32_t interpolation, int32_t w, int32_t h, double fx,
                   double fy, T value, T keep, ResampleStatus* status) {
  const int32_t dw = static_cast<int32_t>(w * fx + 1e-7), dh = static_cast<int32_t>(h * fy + 1e-7);
  const int32_t planes = f.planar ? f.layout : 1;
  const int32_t perPixel = f.planar ? 1 : f.channels;
  std::vector<std::unique_ptr<T[]>> src, dst;
  std::vector<const void*> srcPlanes;
  std::vector<void*> dstPlanes;
  for (int32_t p = 0; p < planes; ++p) {
    src.emplace_back(new T[size_t(w) * h * perPixel]);
    std::fill_n(src.back().get(), size_t(w) * h * perPixel, value);
    dst.emplace_back(new T[size_t(dw) * dh * perPixel]);
    std::fill_n(dst.back().get(), size_t(dw) * dh * perPixel, keep);
    srcPlanes.push_back(src.back().get());
    dstPlanes.push_back(dst.back().get());
  }
  const void* s = f.planar ? static_cast<const void*>(srcPlanes.data()) : src[0].get();
  void* d = f.planar ? static_cast<void*>(dstPlanes.data()) : dst[0].get();
  const int32_t srcStep = w * perPixel * sizeof(T), dstStep = dw * perPixel * sizeof(T);
  if (interpolation == 8) {
    *status = ResizeSuperSample(s, w, h, srcStep, 0, 0, w, h, d, dstStep, dw, dh, fx, fy,
                                f.channels, f.layout, kType<T>, f.planar);
  } else {
    *status = ResizeGeneral(s, w, h, srcStep, 0, 0, w, h, d, dstStep, dw, dh, fx, fy, 0, 0,
                            f.channels, f.layout, kType<T>, f.planar, interpolation, 1);
  }
  std::vector<T> out;
  for (auto& plane : dst) out.insert(out.end(), plane.get(), plane.get() + size_t(dw) * dh * perPixel);
  return out;
}

template <typename T>
void ExpectUniform(int32_t interpolation, double fx, double fy, T value) {
  for (const Format& f : kFormats) {
    ResampleStatus status;
    const T keep = T(3);
    const auto out = Run<T>(f, interpolation, 37, 29, fx, fy, value, keep, &status);
    ASSERT_EQ(status, ResampleStatus::Ok) << "channels " << f.channels << " layout " << f.layout;
    ASSERT_FALSE(out.empty());
    for (size_t i = 0; i < out.size(); ++i) {
      const bool kept = !f.planar && f.channels == 4 && f.layout == 3 && i % 4 == 3;
      if (kept) {
        ASSERT_EQ(out[i], keep) << i;
      } else if constexpr (std::is_same_v<T, float>) {
        // Lanczos weights sum to 1 within float rounding.
        ASSERT_NEAR(out[i], value, std::fabs(value) * 1e-6) << i;
      } else {
        ASSERT_EQ(out[i], value) << "channels " << f.channels << " layout " << f.layout
                                 << " planar " << f.planar << " sample " << i;
      }
    }
  }
}

TEST(EveryFormat, LanczosKeepsUniformImagesUniform) {
  for (auto [fx, fy] : {std::pair{1.7, 0.6}, std::pair{0.55, 2.2}}) {
    ExpectUniform<uint8_t>(16, fx, fy, 201);
    ExpectUniform<uint16_t>(16, fx, fy, 65535);
    ExpectUniform<uint16_t>(16, fx, fy, 40000);
    ExpectUniform<float>(16, fx, fy, -3.25f);
  }
}

TEST(EveryFormat, SuperSamplingKeepsUniformImagesUniform) {
  for (auto [fx, fy] : {std::pair{0.5, 0.25}, std::pair{0.4, 0.5}, std::pair{0.5, 0.3},
                        std::pair{0.3, 0.45}}) {
    ExpectUniform<uint8_t>(8, fx, fy, 255);
    ExpectUniform<uint16_t>(8, fx, fy, 65535);
    ExpectUniform<float>(8, fx, fy, 0.5f);
  }
}

}  // namespace
}  // namespace tomelet
