// Every class's weighted managers against a scalar model of that class's arithmetic,
// bit for bit: random images and weights, widths 1 to 17, every pixel form, weights on
// and 8 bytes off a 16-byte boundary, rows stored top-down and bottom-up.
//
// The model takes each destination sample straight from its window (no ring, no walk):
//   generic classes 0 and 1: row sums in double from the last tap down to the first,
//     rounded to float; column sums in double from the first ring row down; integer
//     samples: 8u and 16u truncate (sum + 0.5000001), 16s rounds it down; clamp.
//   vector classes 2 to 5: every product and addition in float; four-tap rows
//     (a w0 + e w3) + (b w1 + d w2), one-channel (P0 + P1) + (P2 + P3) in whole groups
//     of four columns and (P0 + P2) + (P1 + P3) after them, columns
//     (r0 w0 + r1 w1) + (r2 w2 + r3 w3); six-tap rows ((t0 + t1) + (t2 + t3)) + (t4 + t5),
//     one-channel ((t0 + t4) + t2) + ((t1 + t5) + t3) for a record on a 16-byte
//     boundary or a last odd column, else ((t0 + t2) + t4) + ((t1 + t3) + t5), columns
//     0 + r0 w0 + ... + r5 w5 in order; integers add 0.50000012f, 8u and 16u truncate,
//     16s rounds down; 16u saturates through the signed range in classes 2 to 4 (a
//     truncation below -2147450880 gives 65535) and unsigned in class 5.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "tests/resample/weighted/WeightedFixture.h"

namespace tomelet {
namespace {

using test::Block;
using test::Rings;
using test::TapPaddedSource;

int32_t TruncateModel(double x) {
  if (!(x > -2147483649.0 && x < 2147483648.0)) return INT32_MIN;
  return static_cast<int32_t>(x);
}

template <typename T>
T Clamp(int64_t t) {
  const int64_t lo = std::is_signed_v<T> ? -32768 : 0;
  const int64_t hi = std::is_same_v<T, uint8_t> ? 255 : (std::is_signed_v<T> ? 32767 : 65535);
  return static_cast<T>(t < lo ? lo : (t > hi ? hi : t));
}

template <typename T>
T GenericFinish(double v) {
  if constexpr (std::is_same_v<T, float>) {
    return static_cast<float>(v);
  } else if constexpr (std::is_same_v<T, int16_t>) {
    return Clamp<T>(TruncateModel(std::floor(v + 0.5000001)));
  } else {
    return Clamp<T>(TruncateModel(v + 0.5000001));
  }
}

template <typename T>
T VectorFinish(float v, ProcessorClass cls) {
  if constexpr (std::is_same_v<T, float>) {
    return v;
  } else {
    const float u = v + 0.50000012f;
    if constexpr (std::is_same_v<T, int16_t>) {
      return Clamp<T>(TruncateModel(std::floor(static_cast<double>(u))));
    } else {
      const int32_t t = TruncateModel(u);
      if (std::is_same_v<T, uint16_t> && cls != ProcessorClass::Sse41 && t < -2147450880) {
        return static_cast<T>(65535);
      }
      return Clamp<T>(t);
    }
  }
}

bool IsVector(ProcessorClass cls) { return static_cast<int>(cls) >= 2; }

struct Form {
  int32_t channels, layout;
  bool oneChannel;
  int32_t Stride() const { return oneChannel ? 1 : channels; }
  int32_t Floats() const { return oneChannel ? 1 : layout; }
  int32_t DstStride() const { return oneChannel ? 1 : channels; }
};
constexpr Form kForms[] = {{4, 4, false}, {3, 3, false}, {4, 3, false}, {1, 1, true}};

// One horizontal value: channel c of destination column j, from the source row at
// `row` (its pixel 0), taps around pixel xs[j].
template <typename T>
float ModelRowValue(ProcessorClass cls, int taps, const Form& form, const T* row, int32_t x,
                    const float* w, int c, int64_t j, int32_t width, bool recordAligned) {
  const int64_t n = form.Stride();
  const int before = taps / 2 - 1;
  double s[6];
  for (int k = 0; k < taps; ++k) s[k] = static_cast<double>(row[(x - before + k) * n + c]);
  if (!IsVector(cls)) {
    double v = s[taps - 1] * w[taps - 1];
    for (int k = taps - 2; k >= 0; --k) v = v + s[k] * w[k];
    return static_cast<float>(v);
  }
  float p[6];
  for (int k = 0; k < taps; ++k) p[k] = static_cast<float>(s[k]) * w[k];
  if (taps == 4) {
    if (form.oneChannel) {
      const bool inGroup = j < (width / 4) * 4;
      return inGroup ? (p[0] + p[1]) + (p[2] + p[3]) : (p[0] + p[2]) + (p[1] + p[3]);
    }
    return (p[0] + p[3]) + (p[1] + p[2]);
  }
  if (form.oneChannel) {
    const bool alone = j == width - 1 && width % 2 == 1;
    if (recordAligned || alone) return ((p[0] + p[4]) + p[2]) + ((p[1] + p[5]) + p[3]);
    return ((p[0] + p[2]) + p[4]) + ((p[1] + p[3]) + p[5]);
  }
  return ((p[0] + p[1]) + (p[2] + p[3])) + (p[4] + p[5]);
}

template <typename T>
T ModelSample(ProcessorClass cls, int taps, const float (&r)[6], const float* w) {
  if (!IsVector(cls)) {
    double v = static_cast<double>(r[0]) * w[0];
    for (int k = 1; k < taps; ++k) v = v + static_cast<double>(r[k]) * w[k];
    return GenericFinish<T>(v);
  }
  float v;
  if (taps == 4) {
    v = (r[0] * w[0] + r[1] * w[1]) + (r[2] * w[2] + r[3] * w[3]);
  } else {
    v = 0.0f;
    for (int k = 0; k < 6; ++k) v = v + r[k] * w[k];
  }
  return VectorFinish<T>(v, cls);
}

template <typename T>
std::vector<T> RandomSamples(std::mt19937& rng, size_t n) {
  std::vector<T> out(n);
  if constexpr (std::is_same_v<T, float>) {
    std::uniform_real_distribution<float> d(-300.0f, 300.0f);
    for (auto& v : out) v = d(rng);
  } else {
    std::uniform_int_distribution<int32_t> d(std::numeric_limits<T>::min(),
                                             std::numeric_limits<T>::max());
    for (auto& v : out) v = static_cast<T>(d(rng));
  }
  return out;
}

// Weights of every sign around a centre tap, with full mantissas so that every order
// of additions shows.
std::vector<float> RandomWeights(std::mt19937& rng, int taps, size_t records) {
  std::uniform_real_distribution<float> d(-0.4f, 0.6f);
  std::vector<float> w(taps * records);
  for (auto& v : w) v = d(rng);
  return w;
}

struct Case {
  ProcessorClass cls;
  int taps;
};
void PrintTo(const Case& c, std::ostream* os) {
  *os << test::ClassName(c.cls) << ", " << c.taps << " taps";
}

class ModelTest : public testing::TestWithParam<Case> {
 protected:
  template <typename T>
  void CheckAll() {
    const Case c = GetParam();
    if (!test::ClassRunsHere(c.cls)) GTEST_SKIP() << "the processor lacks this class";
    std::mt19937 rng(1234 + 17 * static_cast<int>(c.cls) + c.taps);
    for (const Form& form : kForms) {
      for (int32_t dstWidth = 1; dstWidth <= 17; ++dstWidth) {
        for (size_t colOffset : {size_t{0}, size_t{8}}) {
          for (bool bottomUp : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << "channels " << form.channels << " layout " << form.layout
                         << (form.oneChannel ? " C1" : "") << " width " << dstWidth << " weights +"
                         << colOffset << (bottomUp ? " bottom-up" : ""));
            CheckOne<T>(c, form, dstWidth, colOffset, bottomUp, rng);
            if (HasFatalFailure() || HasNonfatalFailure()) return;
          }
        }
      }
    }
  }

  template <typename T>
  void CheckOne(const Case& c, const Form& form, int32_t dstWidth, size_t colOffset, bool bottomUp,
                std::mt19937& rng) {
    const int taps = c.taps;
    const int before = taps / 2 - 1, after = taps / 2;
    const int32_t width = 13, height = 11, dstHeight = 9;
    const int32_t n = form.Stride();
    const std::vector<T> image = RandomSamples<T>(rng, size_t(width) * height * n);
    TapPaddedSource<T> src(image, width, height, n, before, after, bottomUp);

    // Source rows: a start, then jumps of 0 to 7 rows kept inside the image.
    std::vector<int32_t> ys(dstHeight), xs(dstWidth);
    std::uniform_int_distribution<int32_t> jump(0, 7), anyX(0, width - 1);
    ys[0] = std::uniform_int_distribution<int32_t>(0, 3)(rng);
    for (int i = 1; i < dstHeight; ++i) ys[i] = std::min(height - 1, ys[i - 1] + jump(rng));
    for (auto& x : xs) x = anyX(rng);
    const std::vector<float> rowW = RandomWeights(rng, taps, dstHeight);
    const std::vector<float> colW = RandomWeights(rng, taps, dstWidth);
    test::WeightedTables tables =
        test::MakeWeightedTables(ys, xs, src.step(), n, rowW, colW, 8, colOffset);

    const int32_t dstStep = dstWidth * form.DstStride() + 3;
    std::vector<T> dst = RandomSamples<T>(rng, size_t(dstStep) * dstHeight);
    const std::vector<T> before0 = dst;
    Rings rings(size_t(dstWidth) * 4);

    WeightedRowsCall<T> call =
        test::CallOn<T>(src.origin(), src.step(), dst.data(), dstStep, dstWidth, dstHeight, tables,
                        rings, form.channels, form.layout);
    const WeightedGroup group =
        taps == 4 ? (form.oneChannel ? WeightedGroup::FourTapC1 : WeightedGroup::FourTapCn)
                  : (form.oneChannel ? WeightedGroup::SixTapC1 : WeightedGroup::SixTapCn);
    if (!test::CallManager(c.cls, group, call)) GTEST_SKIP() << "member not built";

    const int32_t floats = form.Floats();
    for (int32_t i = 0; i < dstHeight; ++i) {
      for (int32_t j = 0; j < dstWidth; ++j) {
        const float* cw = tables.colWeights.data() + taps * j;
        const bool aligned = reinterpret_cast<uintptr_t>(cw) % 16 == 0;
        for (int ch = 0; ch < floats; ++ch) {
          float r[6] = {};
          for (int k = 0; k < taps; ++k) {
            const T* row = src.origin() + int64_t{ys[i] - before + k} * src.step();
            r[k] = ModelRowValue(c.cls, taps, form, row, xs[j], cw, ch, j, dstWidth, aligned);
          }
          const T expected = ModelSample<T>(c.cls, taps, r, rowW.data() + taps * i);
          const T got = dst[size_t(i) * dstStep + size_t(j) * form.DstStride() + ch];
          if (std::memcmp(&expected, &got, sizeof(T)) != 0) {
            ADD_FAILURE() << "row " << i << " column " << j << " channel " << ch << ": got " << +got
                          << ", model " << +expected;
            return;
          }
        }
      }
      // Nothing else of the row: the fourth sample of C3in4 pixels, the step's slack.
      for (int32_t k = 0; k < dstStep; ++k) {
        const bool written = k < dstWidth * form.DstStride() && (k % form.DstStride()) < floats;
        const size_t at = size_t(i) * dstStep + k;
        if (!written && std::memcmp(&dst[at], &before0[at], sizeof(T)) != 0) {
          ADD_FAILURE() << "row " << i << " sample " << k << " was written";
          return;
        }
      }
    }
  }
};

TEST_P(ModelTest, Unsigned8) { CheckAll<uint8_t>(); }
TEST_P(ModelTest, Unsigned16) { CheckAll<uint16_t>(); }
TEST_P(ModelTest, Float32) { CheckAll<float>(); }
TEST_P(ModelTest, Signed16) { CheckAll<int16_t>(); }

std::vector<Case> AllCases() {
  std::vector<Case> out;
  for (ProcessorClass cls : test::kAllClasses) {
    for (int taps : {4, 6}) out.push_back({cls, taps});
  }
  return out;
}

INSTANTIATE_TEST_SUITE_P(EveryClass, ModelTest, testing::ValuesIn(AllCases()),
                         [](const testing::TestParamInfo<Case>& info) {
                           return std::string(test::ClassName(info.param.cls)) +
                                  (info.param.taps == 4 ? "FourTap" : "SixTap");
                         });

}  // namespace
}  // namespace tomelet
