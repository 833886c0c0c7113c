// The super-sampling driver, watched through spy kernels.

#include <gtest/gtest.h>

#include <vector>

#include "resample/core/Drivers.h"
#include "tests/resample/core/CountingHooks.h"

namespace tomelet {
namespace {

// One record per super-sample kernel call. Layout is '1', '4' or '3' for the kernel row called,
// and channels stays -1 for kernels that take no channel count.
struct KernelCall {
  char layout;
  int slot;
  const void* src;
  void* dst;
  int32_t srcStep, dstStep, srcColumns, dstWidth, dstHeight;
  double xScale, yScale, area;
  int32_t channels, ratioMode, srcRows;
};
std::vector<KernelCall> gCalls;
// Every spy kernel returns this, so a test can check that the driver hands the kernel's status
// back; a test that changes it restores Ok.
ResampleStatus gResult = ResampleStatus::Ok;

template <char Layout, int Slot>
ResampleStatus Kernel(const void* s, void* d, int32_t ss, int32_t ds, int32_t sc, int32_t w,
                      int32_t h, double xs, double ys, double a, int32_t rm, int32_t sr) {
  // Kernel has no channel parameter, so -1 fills that field.
  gCalls.push_back({Layout, Slot, s, d, ss, ds, sc, w, h, xs, ys, a, -1, rm, sr});
  return gResult;
}
template <int Slot>
ResampleStatus KernelC3(const void* s, void* d, int32_t ss, int32_t ds, int32_t sc, int32_t w,
                        int32_t h, double xs, double ys, double a, int32_t ch, int32_t rm,
                        int32_t sr) {
  gCalls.push_back({'3', Slot, s, d, ss, ds, sc, w, h, xs, ys, a, ch, rm, sr});
  return gResult;
}

const RowManagerTable kNoManagers = {};
// Rows are C1, C4 and C3 kernels with three sample-type slots each; only the C3 row takes a
// channel count.
const SuperSampleKernelTable kSpyKernels = {
    {Kernel<'1', 0>, Kernel<'1', 1>, Kernel<'1', 2>},
    {Kernel<'4', 0>, Kernel<'4', 1>, Kernel<'4', 2>},
    {KernelC3<0>, KernelC3<1>, KernelC3<2>},
};
const SuperSampleKernelTable kNoKernels = {};
const ResampleClassMembers kSpy = {&kNoManagers, &kSpyKernels, &LanczosWeights};
const ResampleClassMembers kEmpty = {&kNoManagers, &kNoKernels, &LanczosWeights};

// Big enough for the largest image used, 1000 x 800 with 4 channels. The destination only needs an
// address, since the spies write nothing.
std::vector<uint8_t> gSource(1000 * 800 * 4);
uint8_t gDest[64];

// Clears the record, then runs the driver over rows 0 to h of the source with a step of w x
// channels. The region starts at roiX and runs roiWidth columns, or the whole width, and the
// destination step is 4000 bytes.
ResampleStatus RunDriver(int32_t w, int32_t h, double xf, double yf, int32_t channels = 3,
                   int32_t layout = 3, int32_t roiX = 0, int32_t roiWidth = -1,
                   int32_t dstWidth = 5000, int32_t dstHeight = 5000,
                   const ResampleClassMembers& members = kSpy) {
  gCalls.clear();
  return ResizeSuperSampleWith(members, gSource.data(), w, h, w * channels, roiX, 0,
                               roiWidth < 0 ? w : roiWidth, h, gDest, 4000, dstWidth, dstHeight,
                               xf, yf, channels, layout, 0, 0);
}

TEST(SuperSampleDriver, ScalesAreaAndRatioMode) {
  struct Case {
    double xf, yf, xScale, yScale, area;
    int32_t ratioMode;
  };
  // In these cases ratioMode gains 2 when 1/xf is not whole and 1 when 1/yf is not whole: 0.4
  // gives 2.5, so 0.4 and 0.5 give 2. The area is xf x yf, written as 0.4 * 0.4 to match the
  // double product exactly.
  const Case cases[] = {
      {0.25, 0.5, 4.0, 2.0, 0.125, 0},
      {0.4, 0.5, 2.5, 2.0, 0.2, 2},
      {0.4, 0.4, 2.5, 2.5, 0.4 * 0.4, 3},
      {0.5, 0.4, 2.0, 2.5, 0.2, 1},
      {1.0, 1.0, 1.0, 1.0, 1.0, 0},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(RunDriver(100, 100, c.xf, c.yf), ResampleStatus::Ok);
    ASSERT_EQ(gCalls.size(), 1u);
    EXPECT_EQ(gCalls[0].xScale, c.xScale);
    EXPECT_EQ(gCalls[0].yScale, c.yScale);
    EXPECT_EQ(gCalls[0].area, c.area);
    EXPECT_EQ(gCalls[0].ratioMode, c.ratioMode) << c.xf << " " << c.yf;
  }
}

TEST(SuperSampleDriver, WholeImageOfThousandByEightHundred) {
  // 1000 x 0.4 = 400 and 800 x 0.4 = 320 destination samples; the step 4000 is 1000 pixels of 4
  // bytes.
  ASSERT_EQ(RunDriver(1000, 800, 0.4, 0.4, 4, 4), ResampleStatus::Ok);
  const KernelCall& c = gCalls.at(0);
  EXPECT_EQ(c.layout, '4');
  EXPECT_EQ(c.dstWidth, 400);
  EXPECT_EQ(c.dstHeight, 320);
  EXPECT_EQ(c.ratioMode, 3);
  EXPECT_EQ(c.srcColumns, 1000);  // 1003 by the formula, lowered to the region
  EXPECT_EQ(c.srcRows, 800);
  EXPECT_EQ(c.srcStep, 4000);  // bytes
  EXPECT_EQ(c.dstStep, 4000);
}

TEST(SuperSampleDriver, SourceColumnsFormula) {
  // outWidth 10 at 0.3: (10 + 1) / 0.3 = 36.67 -> 36 + 1 = 37.
  ASSERT_EQ(RunDriver(100, 100, 0.3, 0.5, 3, 3, 0, -1, 10), ResampleStatus::Ok);
  EXPECT_EQ(gCalls.at(0).dstWidth, 10);
  EXPECT_EQ(gCalls.at(0).srcColumns, 37);
  // A region shortened by clipping bounds it.
  ASSERT_EQ(RunDriver(100, 100, 0.5, 0.5, 3, 3, 80, 50), ResampleStatus::Ok);
  EXPECT_EQ(gCalls.at(0).dstWidth, 10);
  EXPECT_EQ(gCalls.at(0).srcColumns, 20);
  EXPECT_EQ(gCalls.at(0).src, gSource.data() + 80 * 3);
}

TEST(SuperSampleDriver, KernelByLayoutAndStatusPassedOn) {
  // Four channels in layout 3 go to the C3 kernel, which receives the channel count.
  ASSERT_EQ(RunDriver(50, 50, 0.5, 0.5, 4, 3), ResampleStatus::Ok);
  EXPECT_EQ(gCalls.at(0).layout, '3');
  EXPECT_EQ(gCalls.at(0).channels, 4);
  ASSERT_EQ(RunDriver(50, 50, 0.5, 0.5, 1, 1), ResampleStatus::Ok);
  EXPECT_EQ(gCalls.at(0).layout, '1');
  gResult = ResampleStatus::NoMemory;
  EXPECT_EQ(RunDriver(50, 50, 0.5, 0.5), ResampleStatus::NoMemory);
  gResult = ResampleStatus::Ok;
}

TEST(SuperSampleDriver, ChecksAndEmptyDestination) {
  // 10 x 0.04 = 0.4 truncates to no destination column. roiX 10 equals the width, and a
  // destination width of 0 and 2 channels are refused as sizes.
  EXPECT_EQ(RunDriver(10, 10, 0.04, 0.5), ResampleStatus::EmptyDestination);
  EXPECT_EQ(RunDriver(10, 10, 0.0, 0.5), ResampleStatus::BadFactor);
  EXPECT_EQ(RunDriver(10, 10, 0.5, 0.5, 3, 3, 10), ResampleStatus::RoiOutsideSource);
  EXPECT_EQ(RunDriver(10, 10, 0.5, 0.5, 3, 3, 0, -1, 0), ResampleStatus::BadSize);
  EXPECT_EQ(RunDriver(10, 10, 0.5, 0.5, 2, 2), ResampleStatus::BadSize);
  // RunDriver clears the record on each run, so this covers the two-channel run.
  EXPECT_TRUE(gCalls.empty());
  // A kernel slot not filled yet is refused, never called.
  EXPECT_EQ(RunDriver(10, 10, 0.5, 0.5, 3, 3, 0, -1, 100, 100, kEmpty),
            ResampleStatus::BadInterpolation);
  // Factors above 1 are not refused here.
  ASSERT_EQ(RunDriver(10, 10, 2.0, 1.0, 3, 3, 0, -1, 100, 100), ResampleStatus::Ok);
  // 10 x 2.0 gives 20 columns, below the destination's 100.
  EXPECT_EQ(gCalls.at(0).dstWidth, 20);
}

}  // namespace
}  // namespace tomelet
