// Rows that end exactly at an inaccessible page: the passes and managers of every class read
// and write only the samples their contract names (a byte past them faults).

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "resample/core/Resample_Sse.h"
#include "resample/core/Resample.h"
#include "resample/separable/CubicPasses.h"
#include "tests/resample/support/GuardedBuffer.h"

namespace tomelet {
namespace {

using test::GuardedBuffer;

template <typename T>
struct CubicRowPasses {
  void (*c4)(const T*, int32_t, const int32_t*, const float*, float*);
  void (*c3)(const T*, int32_t, int32_t, const int32_t*, const float*, float*);
  void (*c1)(const T*, int32_t, const int32_t*, const float*, float*);
  void (*column)(T*, int32_t, float, const float*, const float*, const float*, const float*);
  void (*c3in4)(T*, int32_t, float, const float*, const float*, const float*, const float*);
};
#define TOMELET_SET(T, tag, sfx)                                                             \
  CubicRowPasses<T> {                                                                        \
    CubicRowPass_##tag##_C4##sfx, CubicRowPass_##tag##_C3##sfx, CubicRowPass_##tag##_C1##sfx, \
        CubicColumnPass_##tag##sfx, CubicColumnPass_##tag##_C3in4##sfx                       \
  }
#define TOMELET_SETS(T, tag)                                                                 \
  {                                                                                          \
    TOMELET_SET(T, tag, ), TOMELET_SET(T, tag, _Sse), TOMELET_SET(T, tag, _Sse2),            \
        TOMELET_SET(T, tag, _Sse3), TOMELET_SET(T, tag, _Ssse3), TOMELET_SET(T, tag, _Sse41)  \
  }
const CubicRowPasses<uint8_t> kCubic8u[6] = TOMELET_SETS(uint8_t, 8u);
const CubicRowPasses<uint16_t> kCubic16u[6] = TOMELET_SETS(uint16_t, 16u);
const CubicRowPasses<float> kCubic32f[6] = TOMELET_SETS(float, 32f);
#undef TOMELET_SETS
#undef TOMELET_SET

// The last destination pixel's window ends with the row's last sample that it reads: for a
// C3 pass with channels 4 that is sample 2 of the last pixel, the fourth is not there.
template <typename T>
void CubicPassesAtTheGuard(const CubicRowPasses<T>* classes) {
  for (int cls = 0; cls < kProcessorClassCount; ++cls) {
    const CubicRowPasses<T>& p = classes[cls];
    for (int32_t width : {1, 3, 4, 5, 8, 13}) {
      for (int32_t samples : {4, 3, 1}) {
        for (int32_t channels : samples == 3 ? std::vector<int32_t>{3, 4}
                                             : std::vector<int32_t>{samples}) {
          constexpr int32_t pixels = 9;
          const size_t rowSamples = size_t(pixels - 1) * channels + samples;
          GuardedBuffer row(rowSamples * sizeof(T));
          std::memset(row.data(), 0x11, row.size());
          GuardedBuffer offsets(width * sizeof(int32_t)), fractions(width * sizeof(float));
          for (int32_t j = 0; j < width; ++j) {
            offsets.As<int32_t>()[j] = (j % 2 == 0 ? pixels - 3 : 1) * channels;
            fractions.As<float>()[j] = j % 3 == 0 ? 2.0f : 0.4f;
          }
          GuardedBuffer ring(size_t(width) * samples * sizeof(float));
          const T* in = row.As<T>();
          const int32_t* o = offsets.As<int32_t>();
          const float* f = fractions.As<float>();
          float* out = ring.As<float>();
          if (samples == 4) p.c4(in, width, o, f, out);
          if (samples == 3) p.c3(in, width, channels, o, f, out);
          if (samples == 1) p.c1(in, width, o, f, out);
        }
      }
      // Column passes: rings of exactly the run, the destination up to its last sample
      // written (C3in4: sample 2 of the last pixel).
      for (bool c3in4 : {false, true}) {
        const int32_t count = c3in4 ? 3 * width : width;
        GuardedBuffer r0(count * 4), r1(count * 4), r2(count * 4), r3(count * 4);
        for (GuardedBuffer* r : {&r0, &r1, &r2, &r3}) {
          for (int32_t k = 0; k < count; ++k) r->As<float>()[k] = float(k % 200);
        }
        GuardedBuffer dst((c3in4 ? 4 * width - 1 : count) * sizeof(T));
        const float *a = r0.As<float>(), *b = r1.As<float>(), *c = r2.As<float>(),
                    *d = r3.As<float>();
        if (c3in4) {
          p.c3in4(dst.As<T>(), width, 0.3f, a, b, c, d);
        } else {
          p.column(dst.As<T>(), count, 0.3f, a, b, c, d);
        }
      }
    }
  }
}

TEST(ClassGuards, CubicPassesReadAndWriteOnlyTheirSamples) {
  CubicPassesAtTheGuard(kCubic8u);
  CubicPassesAtTheGuard(kCubic16u);
  CubicPassesAtTheGuard(kCubic32f);
}

using GeneralFn = decltype(&ResizeGeneral);
const GeneralFn kGeneral[kProcessorClassCount] = {
    &ResizeGeneral,      &ResizeGeneral_Sse,   &ResizeGeneral_Sse2,
    &ResizeGeneral_Sse3, &ResizeGeneral_Ssse3, &ResizeGeneral_Sse41};

// Whole resizes of every class, type and packed layout whose source image and destination
// region end exactly at a guard page (the last row without padding), reducing and enlarging.
TEST(ClassGuards, WholeResizesOfImagesEndingAtAPage) {
  struct Format {
    int32_t channels, layout;
  };
  const Format formats[] = {{1, 1}, {3, 3}, {4, 3}, {4, 4}};
  constexpr int32_t w = 11, h = 9;
  for (int cls = 0; cls < kProcessorClassCount; ++cls) {
    for (int32_t sampleType : {0, 1, 2}) {
      const int32_t element = sampleType == 0 ? 1 : sampleType == 1 ? 2 : 4;
      for (const Format& f : formats) {
        const int32_t pixel = f.channels * element;
        GuardedBuffer src(size_t(w) * h * pixel);
        std::memset(src.data(), 0x42, src.size());
        for (int32_t filter : {1, 2, 4}) {
          for (double scale : {0.6, 1.0, 2.7}) {
            const int32_t outW = int32_t(w * scale + 1e-7), outH = int32_t(h * scale + 1e-7);
            // The last destination pixel of C3 of 4 has no fourth sample.
            const size_t dstBytes =
                size_t(outW) * outH * pixel - (f.channels != f.layout ? element : 0);
            GuardedBuffer dst(dstBytes);
            EXPECT_EQ(kGeneral[cls](src.data(), w, h, w * pixel, 0, 0, w, h, dst.data(),
                                    outW * pixel, outW, outH, scale, scale, 0.0, 0.0, f.channels,
                                    f.layout, sampleType, 0, filter, 1),
                      ResampleStatus::Ok)
                << "class " << cls;
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace tomelet
