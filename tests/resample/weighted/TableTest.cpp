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
  for (ProcessorClass cls : test::kAllClasses) {
    const RowManagerTable* table = RowManagerTableOf(cls);
    ASSERT_NE(table, nullptr) << test::ClassName(cls);
    const test::WeightedSlots& expected = test::ExpectedWeightedSlots(cls);
    // Each of the four groups is indexed by sample type t, and each group's entries sit at a fixed
    // base: 26, 30, 40 and 44 plus t.
    for (int t = 0; t < 4; ++t) {
      SCOPED_TRACE(testing::Message() << test::ClassName(cls) << " sample type " << t);
      EXPECT_EQ(table->fourTapCn[t], expected.fourTapCn[t]) << "entry " << 26 + t;
      EXPECT_EQ(table->fourTapC1[t], expected.fourTapC1[t]) << "entry " << 30 + t;
      EXPECT_EQ(table->sixTapCn[t], expected.sixTapCn[t]) << "entry " << 40 + t;
      EXPECT_EQ(table->sixTapC1[t], expected.sixTapC1[t]) << "entry " << 44 + t;
    }
  }
}

// Where a class runs a lower class's manager the slots hold the very same function;
// every other weighted slot holds a class's own.
TEST(WeightedTables, SharedSlotsAreOneFunction) {
  auto table = [](ProcessorClass cls) { return RowManagerTableOf(cls); };
  auto cls = [](int c) { return static_cast<ProcessorClass>(c); };
  const int f = static_cast<int>(SampleType::Type32f);
  // Gives the lower class whose manager a slot reuses, or -1. Only Type32f slots share: class 1
  // reuses class 0's in every group, class 3 reuses class 2's four-tap one-channel, and class 5
  // reuses class 4's four-tap in both forms. For c = 5, four-tap, it gives 4, so the slot must
  // equal class 4's and differ from classes 0 to 3.
  auto shared = [&](int c, int t, bool fourTap, bool oneChannel) {
    if (t != f) return -1;
    if (c == 1) return 0;
    if (fourTap && oneChannel && c == 3) return 2;
    if (fourTap && c == 5) return 4;
    return -1;
  };
  for (int c = 0; c < kProcessorClassCount; ++c) {
    for (int t = 0; t < 4; ++t) {
      SCOPED_TRACE(testing::Message() << test::ClassName(cls(c)) << " sample type " << t);
      const RowManagerTable& mine = *table(cls(c));
      const FourTapRowsFn four[2] = {mine.fourTapCn[t], mine.fourTapC1[t]};
      const SixTapRowsFn six[2] = {mine.sixTapCn[t], mine.sixTapC1[t]};
      for (int g = 0; g < 2; ++g) {
        // Each lower class is checked both ways: equal only where shared names it, different
        // everywhere else.
        for (int other = 0; other < c; ++other) {
          const RowManagerTable& lower = *table(cls(other));
          const FourTapRowsFn lowerFour = g == 0 ? lower.fourTapCn[t] : lower.fourTapC1[t];
          const SixTapRowsFn lowerSix = g == 0 ? lower.sixTapCn[t] : lower.sixTapC1[t];
          EXPECT_EQ(four[g] == lowerFour, shared(c, t, true, g == 1) == other) << "four-tap";
          // A null six-tap slot is left out of the six-tap check.
          if (six[g] != nullptr) {
            EXPECT_EQ(six[g] == lowerSix, shared(c, t, false, g == 1) == other) << "six-tap";
          }
        }
      }
    }
  }
}

// RunWeightedRows goes through the table: a 16s copy through the entry equals the
// named manager's.
TEST(WeightedTables, TheEntryRunsTheSlot) {
  // A 3 x 3 one-channel image that reaches both int16 ends, so any clamping or rounding slip
  // shows.
  const std::vector<int16_t> image = {-32768, -1, 0, 1, 32767, -2, 5, 9, -300};
  const std::vector<int32_t> ys = {0, 1, 2}, xs = {0, 1, 2};
  for (ProcessorClass cls : test::kAllClasses) {
    if (!test::ClassRunsHere(cls)) continue;
    for (WeightedGroup group : {WeightedGroup::FourTapC1, WeightedGroup::SixTapC1}) {
      const int taps = WeightedTaps(group);
      std::vector<float> w;
      for (int k = 0; k < 3; ++k) {
        // Weight 1 falls on tap taps/2 - 1, which is pixel x itself (tap 1 of four, tap 2 of six),
        // so both passes should copy the image exactly.
        for (int t = 0; t < taps; ++t) w.push_back(t == taps / 2 - 1 ? 1.0f : 0.0f);
      }
      test::TapPaddedSource<int16_t> src(image, 3, 3, 1, taps / 2 - 1, taps / 2);
      test::WeightedTables tables = test::MakeWeightedTables(ys, xs, src.step(), 1, w, w);
      test::Rings rings(3);
      // Filled with 42 so that a sample the call leaves unwritten differs from the image.
      std::vector<int16_t> dst(9, 42);
      WeightedRowsCall<int16_t> call =
          test::CallOn<int16_t>(src.origin(), src.step(), dst.data(), 3, 3, 3, tables, rings);
      // Goes through the public entry, not the fixture's CallManager, so the class's table slot is
      // the one that runs.
      ASSERT_EQ(RunWeightedRows(cls, group, call), ResampleStatus::Ok) << test::ClassName(cls);
      EXPECT_EQ(dst, image) << test::ClassName(cls) << " taps " << taps;
    }
  }
}

}  // namespace
}  // namespace tomelet
