// Alpha composition through every dispatch entry: the worked example, real images and all
// alpha pairs against the operator formulas written with plain division by 255, every
// traversal path of the vector classes, in-place calls, steps and the checks.
#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "resample/ops/Composite.h"
#include "resample/ops/ImageOps.h"
#include "tests/resample/ops/OpsTestSupport.h"

namespace tomelet {
namespace {

using Pixel = std::array<uint8_t, 4>;
using testing::ClassName;
using testing::RandomBytes;

constexpr int kOperatorCodes = 12;

// The operators as stated, with floor(x y / 255) written as a plain division.
Pixel ModelPixel(const uint8_t* a, const uint8_t* b, int op) {
  const auto mul = [](int x, int y) { return x * y / 255; };
  const bool premultiplied = op >= 6;
  const int aA = a[3], aB = b[3];
  Pixel out{};
  for (int k = 0; k < 4; ++k) {
    const bool alpha = k == 3;
    // Alpha enters as it is; straight colour is first multiplied by its own alpha.
    const int pA = alpha || premultiplied ? a[k] : mul(a[k], aA);
    const int pB = alpha || premultiplied ? b[k] : mul(b[k], aB);
    int v = 0;
    switch (op % 6) {
      case 0: v = pA + mul(pB, 255 - aA); break;
      case 1: v = mul(pA, aB); break;
      case 2: v = mul(pA, 255 - aB); break;
      case 3: v = alpha ? aB : mul(pA, aB) + mul(pB, 255 - aA); break;
      case 4: v = mul(pA, 255 - aB) + mul(pB, 255 - aA); break;
      case 5: v = std::min(pA + pB, 255); break;
    }
    if (premultiplied && !alpha) v = std::min(v, 255);
    EXPECT_LE(v, 255) << "a straight result above 255 for operator " << op;
    out[k] = static_cast<uint8_t>(v);
  }
  return out;
}

std::vector<uint8_t> ModelRow(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int op) {
  std::vector<uint8_t> out(a.size());
  for (size_t i = 0; i < a.size(); i += 4) {
    const Pixel p = ModelPixel(&a[i], &b[i], op);
    std::copy(p.begin(), p.end(), out.begin() + ptrdiff_t(i));
  }
  return out;
}

ResampleStatus Compose(int cls, const uint8_t* a, int aStep, const uint8_t* b, int bStep, uint8_t* d,
                       int dStep, int width, int height, int op) {
  return CompositeDispatch[cls](a, aStep, b, bStep, d, dStep, width, height, static_cast<CompositeOp>(op));
}

TEST(MulDiv255, EqualsTruncatedQuotientForEveryPair) {
  for (int x = 0; x < 256; ++x)
    for (int y = 0; y < 256; ++y) ASSERT_EQ(MulDiv255(x, y), x * y / 255) << x << " x " << y;
}

class CompositeEntry : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override { TOMELET_SKIP_UNLESS_CLASS_RUNS(GetParam()); }
  int cls() const { return GetParam(); }
};

// A = (200, 100, 50, 128) over B = (10, 20, 30, 255) and the other operators, in a row of
// 11 pixels whose destination starts at each offset from a 16-byte boundary, so every pixel
// position of every traversal path gives the same pixel.
TEST_P(CompositeEntry, WorkedExampleInEveryPosition) {
  const Pixel expected[kOperatorCodes] = {
      {104, 59, 39, 255}, {100, 50, 25, 128}, {0, 0, 0, 0}, {104, 59, 39, 255}, {4, 9, 14, 127}, {110, 70, 55, 255},
      {204, 109, 64, 255}, {200, 100, 50, 128}, {0, 0, 0, 0}, {204, 109, 64, 255}, {4, 9, 14, 127}, {210, 120, 80, 255},
  };
  const int width = 11;
  std::vector<uint8_t> a, b;
  for (int i = 0; i < width; ++i) {
    a.insert(a.end(), {200, 100, 50, 128});
    b.insert(b.end(), {10, 20, 30, 255});
  }
  alignas(16) uint8_t buffer[16 + 4 * width];
  for (int op = 0; op < kOperatorCodes; ++op)
    for (int offset : {0, 4, 8, 12, 1, 2}) {
      uint8_t* d = buffer + offset;
      ASSERT_EQ(Compose(cls(), a.data(), 0, b.data(), 0, d, 0, width, 1, op), ResampleStatus::Ok);
      for (int i = 0; i < width; ++i)
        ASSERT_EQ((Pixel{d[4 * i], d[4 * i + 1], d[4 * i + 2], d[4 * i + 3]}), expected[op])
            << "operator " << op << " offset " << offset << " pixel " << i;
    }
}

// Single pixels whose results the operators pin down without arithmetic, and the clamps.
TEST_P(CompositeEntry, EdgePixels) {
  struct Case {
    int op;
    Pixel a, b, expected;
  } cases[] = {
      {0, {10, 20, 30, 255}, {1, 2, 3, 4}, {10, 20, 30, 255}},           // opaque A over: A itself
      {0, {200, 100, 50, 0}, {100, 200, 250, 128}, {50, 100, 125, 128}},  // clear A over: B premultiplied
      {5, {200, 100, 50, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},                 // clear straight colour counts as 0
      {0, {255, 255, 255, 255}, {255, 255, 255, 255}, {255, 255, 255, 255}},
      {1, {255, 255, 255, 255}, {255, 255, 255, 255}, {255, 255, 255, 255}},
      {2, {255, 255, 255, 255}, {255, 255, 255, 255}, {0, 0, 0, 0}},
      {3, {255, 255, 255, 255}, {255, 255, 255, 255}, {255, 255, 255, 255}},
      {4, {255, 255, 255, 255}, {255, 255, 255, 255}, {0, 0, 0, 0}},
      {5, {255, 255, 255, 255}, {255, 255, 255, 255}, {255, 255, 255, 255}},
      {6, {200, 0, 0, 0}, {255, 0, 0, 255}, {255, 0, 0, 255}},            // colour above alpha: clamped
      {11, {200, 100, 50, 10}, {100, 100, 100, 20}, {255, 200, 150, 30}},
      {5, {200, 100, 50, 10}, {100, 100, 100, 20}, {14, 10, 8, 30}},
      {9, {250, 250, 250, 10}, {250, 250, 250, 250}, {255, 255, 255, 250}},  // premultiplied atop clamps
      {10, {250, 250, 250, 10}, {250, 250, 250, 5}, {255, 255, 255, 13}},    // premultiplied xor clamps
  };
  for (const Case& c : cases) {
    Pixel out{};
    ASSERT_EQ(Compose(cls(), c.a.data(), 4, c.b.data(), 4, out.data(), 4, 1, 1, c.op), ResampleStatus::Ok);
    EXPECT_EQ(out, c.expected) << "operator " << c.op;
    EXPECT_EQ(ModelPixel(c.a.data(), c.b.data(), c.op), c.expected) << "model, operator " << c.op;
  }
}

// Every pair of alphas (aA, aB) once, with random colours, in both forms.
TEST_P(CompositeEntry, AllAlphaPairsMatchFormulas) {
  std::mt19937 rng(5);
  const int width = 65536;
  std::vector<uint8_t> a = RandomBytes(rng, 4 * width), b = RandomBytes(rng, 4 * width);
  for (int i = 0; i < width; ++i) {
    a[4 * i + 3] = uint8_t(i >> 8);
    b[4 * i + 3] = uint8_t(i);
  }
  std::vector<uint8_t> d(4 * width);
  for (int op = 0; op < kOperatorCodes; ++op) {
    ASSERT_EQ(Compose(cls(), a.data(), 0, b.data(), 0, d.data(), 0, width, 1, op), ResampleStatus::Ok);
    ASSERT_EQ(d, ModelRow(a, b, op)) << "operator " << op;
  }
}

// Two real RGBA images with varied alpha, made by ImageMagick from its built-in photograph
// and drawing, composed whole (67 x 45, so rows end between blocks).
TEST_P(CompositeEntry, RealImagesMatchFormulas) {
  TOMELET_REQUIRE_TOOLS("convert");
  testing::TempDir dir;
  const int width = 67, height = 45;
  ASSERT_TRUE(testing::Run("convert rose: -resize 67x45! \\( +clone -colorspace gray -level 25%,75% \\) "
                           "-alpha off -compose copy_opacity -composite -depth 8 rgba:" + dir / "a.rgba"));
  ASSERT_TRUE(testing::Run("convert wizard: -resize 67x45! \\( -size 67x45 gradient:black-white \\) "
                           "-alpha off -compose copy_opacity -composite -depth 8 rgba:" + dir / "b.rgba"));
  const std::vector<uint8_t> a = testing::ReadFile(dir / "a.rgba"), b = testing::ReadFile(dir / "b.rgba");
  ASSERT_EQ(a.size(), size_t(4) * width * height);
  ASSERT_EQ(b.size(), a.size());
  std::vector<int> alphas;
  for (size_t i = 3; i < a.size(); i += 4) alphas.insert(alphas.end(), {a[i], b[i]});
  ASSERT_EQ(*std::min_element(alphas.begin(), alphas.end()), 0);
  ASSERT_EQ(*std::max_element(alphas.begin(), alphas.end()), 255);

  std::vector<uint8_t> d(a.size());
  for (int op = 0; op < kOperatorCodes; ++op) {
    ASSERT_EQ(Compose(cls(), a.data(), 4 * width, b.data(), 4 * width, d.data(), 4 * width, width, height, op),
              ResampleStatus::Ok);
    ASSERT_EQ(d, ModelRow(a, b, op)) << "operator " << op;
  }
}

// Rows of 1 to 20 pixels with the destination at every offset that selects a different
// path (offsets 0, 4, 8 and 12 from a 16-byte boundary, and not 4-byte aligned) and the
// sources elsewhere. Each source ends exactly where its row ends, so a vector load past
// the row would be caught by the address sanitizer; bytes before the row stay.
TEST_P(CompositeEntry, EveryPathWritesTheFormulaBytes) {
  std::mt19937 rng(3);
  for (int width = 1; width <= 20; ++width)
    for (int dOffset : {0, 4, 8, 12, 1, 2})
      for (int sOffset : {0, 4, 3}) {
        std::vector<uint8_t> a(size_t(sOffset) + 4 * width), b(size_t(16 - sOffset) + 4 * width);
        const std::vector<uint8_t> rowA = RandomBytes(rng, 4 * width), rowB = RandomBytes(rng, 4 * width);
        std::copy(rowA.begin(), rowA.end(), a.begin() + sOffset);
        std::copy(rowB.begin(), rowB.end(), b.begin() + (16 - sOffset));
        testing::ExactBuffer d(size_t(dOffset) + 4 * width, 0xCD);
        for (int op = 0; op < kOperatorCodes; ++op) {
          ASSERT_EQ(Compose(cls(), a.data() + sOffset, 0, b.data() + (16 - sOffset), 0, d.data() + dOffset, 0,
                            width, 1, op),
                    ResampleStatus::Ok);
          ASSERT_TRUE(std::equal(d.begin() + dOffset, d.end(), ModelRow(rowA, rowB, op).begin()))
              << "operator " << op << " width " << width << " offset " << dOffset;
          ASSERT_TRUE(std::all_of(d.begin(), d.begin() + dOffset, [](uint8_t v) { return v == 0xCD; }));
        }
      }
}

TEST_P(CompositeEntry, InPlaceOnEitherSource) {
  std::mt19937 rng(9);
  const int width = 19, height = 3, step = 4 * width;
  const std::vector<uint8_t> a = RandomBytes(rng, size_t(step) * height), b = RandomBytes(rng, size_t(step) * height);
  for (int op = 0; op < kOperatorCodes; ++op) {
    std::vector<uint8_t> separate(a.size());
    ASSERT_EQ(Compose(cls(), a.data(), step, b.data(), step, separate.data(), step, width, height, op),
              ResampleStatus::Ok);
    std::vector<uint8_t> onA = a, onB = b;
    ASSERT_EQ(Compose(cls(), onA.data(), step, b.data(), step, onA.data(), step, width, height, op),
              ResampleStatus::Ok);
    ASSERT_EQ(Compose(cls(), a.data(), step, onB.data(), step, onB.data(), step, width, height, op),
              ResampleStatus::Ok);
    EXPECT_EQ(onA, separate) << "operator " << op;
    EXPECT_EQ(onB, separate) << "operator " << op;
  }
}

// Steps are taken as they come: a zero step reuses one row, a negative one walks upwards.
TEST_P(CompositeEntry, ZeroAndNegativeSteps) {
  std::mt19937 rng(13);
  const int width = 6, height = 4, step = 4 * width;
  const std::vector<uint8_t> a = RandomBytes(rng, size_t(step) * height), b = RandomBytes(rng, step);
  std::vector<uint8_t> d(size_t(step) * height);
  // Rows of a bottom-up; b's single row for every row; d top-down.
  ASSERT_EQ(Compose(cls(), a.data() + step * (height - 1), -step, b.data(), 0, d.data(), step, width, height, 0),
            ResampleStatus::Ok);
  for (int y = 0; y < height; ++y) {
    const std::vector<uint8_t> rowA(a.begin() + step * (height - 1 - y), a.begin() + step * (height - y));
    EXPECT_TRUE(std::equal(d.begin() + step * y, d.begin() + step * (y + 1), ModelRow(rowA, b, 0).begin()))
        << "row " << y;
  }
}

TEST_P(CompositeEntry, ChecksRunInOrderAndTouchNothing) {
  uint8_t a[8] = {}, b[8] = {};
  uint8_t d[8];
  std::fill(std::begin(d), std::end(d), 0x5A);
  struct Bad {
    const uint8_t *a, *b;
    uint8_t* d;
    int width, height, op;
    ResampleStatus expected;
  } cases[] = {
      {nullptr, b, d, 1, 1, 0, ResampleStatus::NullPointer},
      {a, nullptr, d, 1, 1, 0, ResampleStatus::NullPointer},
      {a, b, nullptr, 0, 1, 99, ResampleStatus::NullPointer},  // before the size and the operator
      {a, b, d, 0, 1, 99, ResampleStatus::BadSize},            // before the operator
      {a, b, d, 1, -2, 0, ResampleStatus::BadSize},
      {a, b, d, 1, 1, 12, ResampleStatus::BadCompositeOp},
      {a, b, d, 1, 1, -1, ResampleStatus::BadCompositeOp},
      {a, b, d, 1, 1, INT32_MIN, ResampleStatus::BadCompositeOp},
  };
  for (const Bad& c : cases) {
    EXPECT_EQ(Compose(cls(), c.a, 4, c.b, 4, c.d, 4, c.width, c.height, c.op), c.expected) << "operator " << c.op;
    for (uint8_t v : d) ASSERT_EQ(v, 0x5A);
  }
}

INSTANTIATE_TEST_SUITE_P(EveryClass, CompositeEntry, ::testing::Range(0, kProcessorClassCount),
                         [](const ::testing::TestParamInfo<int>& info) { return ClassName(info.param); });

}  // namespace
}  // namespace tomelet
