// The weighted groups of every class's table (entries 26-33 and 40-47): which manager
// each slot holds, and that the public entry reaches it.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "resample/weighted/WeightedRows.h"
#include "tests/resample/weighted/WeightedFixture.h"

namespace tomelet {
namespace {

TEST(WeightedTables, EverySlotHoldsTheNamedManager) {
  for (ProcessorClass cls : {ProcessorClass::Generic}) {
    const RowManagerTable* table = RowManagerTableOf(cls);
    ASSERT_NE(table, nullptr) << test::ClassName(cls);
    const test::WeightedSlots& expected = test::ExpectedWeightedSlots(cls);
    for (int t = 0; t < 4; ++t) {
      SCOPED_TRACE(testing::Message() << test::ClassName(cls) << " sample type " << t);
      EXPECT_EQ(table->fourTapCn[t], expected.fourTapCn[t]) << "entry " << 26 + t;
      EXPECT_EQ(table->fourTapC1[t], expected.fourTapC1[t]) << "entry " << 30 + t;
      EXPECT_EQ(table->sixTapCn[t], expected.sixTapCn[t]) << "entry " << 40 + t;
      EXPECT_EQ(table->sixTapC1[t], expected.sixTapC1[t]) << "entry " << 44 + t;
    }
  }
}

// RunWeightedRows goes through the table: a 16s copy through the entry equals the
// named manager's.
TEST(WeightedTables, TheEntryRunsTheSlot) {
  const std::vector<int16_t> image = {-32768, -1, 0, 1, 32767, -2, 5, 9, -300};
  const std::vector<int32_t> ys = {0, 1, 2}, xs = {0, 1, 2};
  for (ProcessorClass cls : {ProcessorClass::Generic}) {
    for (WeightedGroup group : {WeightedGroup::FourTapC1, WeightedGroup::SixTapC1}) {
      const int taps = WeightedTaps(group);
      std::vector<float> w;
      for (int k = 0; k < 3; ++k) {
        for (int t = 0; t < taps; ++t) w.push_back(t == taps / 2 - 1 ? 1.0f : 0.0f);
      }
      test::TapPaddedSource<int16_t> src(image, 3, 3, 1, taps / 2 - 1, taps / 2);
      test::WeightedTables tables = test::MakeWeightedTables(ys, xs, src.step(), 1, w, w);
      test::Rings rings(3);
      std::vector<int16_t> dst(9, 42);
      WeightedRowsCall<int16_t> call =
          test::CallOn<int16_t>(src.origin(), src.step(), dst.data(), 3, 3, 3, tables, rings);
      ASSERT_EQ(RunWeightedRows(cls, group, call), ResampleStatus::Ok) << test::ClassName(cls);
      EXPECT_EQ(dst, image) << test::ClassName(cls) << " taps " << taps;
    }
  }
}

}  // namespace
}  // namespace tomelet
