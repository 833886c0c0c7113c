// The nearest, linear and cubic managers of classes 1-5, run through each class's own
// general driver for every sample type and pixel layout, against class 0: nearest and
// fixed-point linear to the byte, cubic integer samples within 1, float results within a
// few units in the last place.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "resample/core/Resample_Sse.h"
#include "resample/core/Resample.h"
#include "resample/core/RowManagers.h"

namespace tomelet {
namespace {

constexpr int32_t kNearest = 1, kLinear = 2, kCubic = 4;

using GeneralFn = decltype(&ResizeGeneral);
const GeneralFn kGeneral[kProcessorClassCount] = {
    &ResizeGeneral,      &ResizeGeneral_Sse,   &ResizeGeneral_Sse2,
    &ResizeGeneral_Sse3, &ResizeGeneral_Ssse3, &ResizeGeneral_Sse41};

struct Format {
  const char* name;
  int32_t channels, layout, planar;
};
const Format kFormats[] = {
    {"C1", 1, 1, 0},        {"C3", 3, 3, 0},        {"C3 of 4", 4, 3, 0},
    {"C4", 4, 4, 0},        {"3 planes", 1, 3, 1},  {"4 planes", 1, 4, 1},
};

// One image or destination: planes (or one packed buffer) of bytes, with room around the
// region so that writes outside it show.
struct Image {
  std::vector<std::vector<unsigned char>> planes;
  std::vector<void*> pointers;
  Image(int32_t count, size_t bytes, unsigned seed) {
    std::mt19937 rng(seed);
    planes.resize(count);
    for (auto& p : planes) {
      p.resize(bytes);
      for (auto& b : p) b = static_cast<unsigned char>(rng());
    }
    for (auto& p : planes) pointers.push_back(p.data());
  }
};

// Float images hold ordinary values, not the random bit patterns of the byte image.
void MakeFloats(Image& image) {
  std::mt19937 rng(11);
  for (auto& p : image.planes) {
    for (size_t i = 0; i + 4 <= p.size(); i += 4) {
      const float v = std::uniform_real_distribution<float>(-50.0f, 300.0f)(rng);
      std::memcpy(&p[i], &v, 4);
    }
  }
}

template <typename T>
T At(const Image& image, int plane, size_t index) {
  T v;
  std::memcpy(&v, image.planes[plane].data() + index * sizeof(T), sizeof(T));
  return v;
}

// Largest difference between two destinations, sample by sample, by type.
double Difference(int32_t sampleType, const Image& a, const Image& b, bool* sameBytes) {
  *sameBytes = true;
  double worst = 0;
  for (size_t p = 0; p < a.planes.size(); ++p) {
    if (a.planes[p] != b.planes[p]) *sameBytes = false;
    const size_t n = a.planes[p].size();
    for (size_t i = 0; sampleType == 0 && i < n; ++i) {
      worst = std::max(worst, std::abs(double(a.planes[p][i]) - b.planes[p][i]));
    }
    for (size_t i = 0; sampleType == 1 && i < n / 2; ++i) {
      worst = std::max(worst, std::abs(double(At<uint16_t>(a, p, i)) - At<uint16_t>(b, p, i)));
    }
    for (size_t i = 0; sampleType == 2 && i < n / 4; ++i) {
      if (std::memcmp(a.planes[p].data() + 4 * i, b.planes[p].data() + 4 * i, 4) == 0) continue;
      const double x = At<float>(a, p, i), y = At<float>(b, p, i);
      const double d = std::abs(x - y);
      worst = std::isnan(d) ? HUGE_VAL : std::max(worst, d);
    }
  }
  return worst;
}

TEST(ClassManagers, EveryTypeAndLayoutAgreesWithClassZero) {
  struct Scale {
    double x, y;
  };
  const Scale scales[] = {{0.45, 0.7}, {1.0, 1.0}, {2.3, 1.6}, {0.3, 2.5}};
  constexpr int32_t w = 23, h = 17, margin = 3;
  for (int32_t sampleType : {0, 1, 2}) {
    const int32_t element = sampleType == 0 ? 1 : sampleType == 1 ? 2 : 4;
    for (const Format& f : kFormats) {
      const int32_t planes = f.planar ? f.layout : 1;
      const int32_t pixelBytes = (f.planar ? 1 : f.channels) * element;
      const int32_t srcStep = (w + 2) * pixelBytes;
      Image src(planes, static_cast<size_t>(srcStep) * h, 7);
      if (sampleType == 2) MakeFloats(src);
      for (int32_t filter : {kNearest, kLinear, kCubic}) {
        for (const Scale& s : scales) {
          const int32_t outW = 64, outH = 48;
          const int32_t dstStep = (outW + margin) * pixelBytes;
          const size_t dstBytes = static_cast<size_t>(dstStep) * (outH + margin);
          const Image blank(planes, dstBytes, 3);
          Image want = blank;
          // The region: columns 2 to 21 and rows 1 to 15, destination one row down.
          auto run = [&](GeneralFn general, Image& out) {
            std::vector<void*> dstPointers;
            for (auto& p : out.planes) dstPointers.push_back(p.data() + dstStep);
            const void* srcArg = f.planar ? static_cast<const void*>(src.pointers.data())
                                          : src.pointers[0];
            void* dstArg = f.planar ? static_cast<void*>(dstPointers.data()) : dstPointers[0];
            return general(srcArg, w, h, srcStep, 2, 1, 20, 15, dstArg, dstStep, outW, outH - 1,
                           s.x, s.y, 0.0, 0.0, f.channels, f.layout, sampleType, f.planar,
                           filter, 1);
          };
          ASSERT_EQ(run(kGeneral[0], want), ResampleStatus::Ok);
          for (int cls = 1; cls < kProcessorClassCount; ++cls) {
            Image got = blank;
            ASSERT_EQ(run(kGeneral[cls], got), ResampleStatus::Ok);
            bool sameBytes = false;
            const double difference = Difference(sampleType, got, want, &sameBytes);
            const bool exact = filter == kNearest || (filter == kLinear && sampleType != 2);
            const std::string what = std::string("class ") + std::to_string(cls) + " " + f.name +
                                     " type " + std::to_string(sampleType) + " filter " +
                                     std::to_string(filter) + " scale " + std::to_string(s.x);
            if (exact) {
              EXPECT_TRUE(sameBytes) << what;
            } else if (sampleType == 2) {
              EXPECT_LE(difference, 2e-3) << what;  // samples up to 300: a few units of 3e-5
            } else {
              EXPECT_LE(difference, 1.0) << what;
            }
          }
        }
      }
    }
  }
}


// The nearest managers in every class's table, every width from 1 to 40, against a copy of
// the named samples: C3 writes three samples at a pixel stride of channels (the fourth of a
// 4-sample pixel keeps its value), C1 one, C4 four; nothing else of the destination changes.
template <typename T>
void CheckNearest(int32_t slot) {
  std::mt19937 rng(5u + slot);
  for (int cls = 0; cls < kProcessorClassCount; ++cls) {
    const RowManagerTable& table = *ClassMembers[cls]->rowManagers;
    struct Group {
      NearestRowsFn fn;
      int32_t samples, channels;
    };
    const Group groups[] = {{table.nearestC3[slot], 3, 3}, {table.nearestC3[slot], 3, 4},
                            {table.nearestC1[slot], 1, 1}, {table.nearestC4[slot], 4, 4}};
    for (const Group& g : groups) {
      for (int32_t width = 1; width <= 40; ++width) {
        const int32_t height = 3, srcPixels = 13, dstStep = width * g.channels + 2;
        std::vector<T> src(srcPixels * g.channels * 4);
        for (T& v : src) v = static_cast<T>(rng());
        std::vector<int32_t> rows(height), columns(width);
        for (int32_t& r : rows) r = static_cast<int32_t>(rng() % 4) * srcPixels * g.channels;
        for (int32_t& c : columns) c = static_cast<int32_t>(rng() % srcPixels) * g.channels;
        const std::vector<T> before(static_cast<size_t>(dstStep) * height, static_cast<T>(99));
        std::vector<T> want = before, got = before;
        const int32_t stride = g.samples == 1 ? 1 : g.channels;
        for (int32_t i = 0; i < height; ++i) {
          for (int32_t j = 0; j < width; ++j) {
            for (int32_t c = 0; c < g.samples; ++c) {
              want[i * dstStep + j * stride + c] = src[rows[i] + columns[j] + c];
            }
          }
        }
        g.fn(src.data(), got.data(), dstStep, width, height, rows.data(), columns.data(),
             g.channels);
        ASSERT_EQ(std::memcmp(got.data(), want.data(), got.size() * sizeof(T)), 0)
            << "class " << cls << " slot " << slot << " samples " << g.samples << " channels "
            << g.channels << " width " << width;
      }
      // No column or no row: nothing is read or written (null rows would fault).
      const int32_t rows[2] = {0, 0}, columns[2] = {0, 0};
      const int32_t empty[][2] = {{0, 2}, {2, 0}, {-3, 2}, {2, -1}};
      for (const auto& size : empty) {
        g.fn(nullptr, nullptr, 9, size[0], size[1], rows, columns, g.channels);
      }
    }
  }
}

TEST(ClassManagers, NearestCopiesTheNamedSamples) {
  CheckNearest<uint8_t>(0);
  CheckNearest<uint16_t>(1);
  CheckNearest<uint32_t>(2);  // float samples move as their 32-bit patterns
  CheckNearest<uint16_t>(3);
}

}  // namespace
}  // namespace tomelet
