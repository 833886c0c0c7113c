// How the managers walk the source: which rows each window holds, which buffer each
// row is filtered into, what is never read, and what they refuse.

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "tests/resample/weighted/WeightedFixture.h"

namespace tomelet {
namespace {

using test::Block;
using test::Rings;

struct GroupForm {
  WeightedGroup group;
  int32_t channels, layout;
};
constexpr GroupForm kGroups[] = {{WeightedGroup::FourTapCn, 4, 4},
                                 {WeightedGroup::FourTapC1, 1, 1},
                                 {WeightedGroup::SixTapCn, 4, 4},
                                 {WeightedGroup::SixTapC1, 1, 1}};

std::vector<float> OneHot(int taps, int k, size_t records) {
  std::vector<float> w(taps * records, 0.0f);
  for (size_t r = 0; r < records; ++r) w[r * taps + k] = 1.0f;
  return w;
}

// Float rows of one page each, every sample holding its row number; rows can be made
// unreadable one by one. Bottom-up: row 0 is stored last and the step is negative.
class PagedRows {
 public:
  PagedRows(int rows, bool bottomUp) : rows_(rows), bottomUp_(bottomUp) {
    page_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    base_ = static_cast<float*>(
        mmap(nullptr, page_ * rows, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    for (int y = 0; y < rows; ++y) {
      float* row = Row(y);
      for (size_t i = 0; i < page_ / sizeof(float); ++i) row[i] = static_cast<float>(y);
    }
  }
  ~PagedRows() { munmap(base_, page_ * rows_); }
  float* Row(int y) { return base_ + (bottomUp_ ? rows_ - 1 - y : y) * (page_ / sizeof(float)); }
  const float* Origin() { return Row(0); }
  int32_t Step() const {
    const int32_t s = static_cast<int32_t>(page_ / sizeof(float));
    return bottomUp_ ? -s : s;
  }
  void Forbid(int y) { mprotect(Row(y), page_, PROT_NONE); }

 private:
  int rows_;
  bool bottomUp_;
  size_t page_;
  float* base_;
};

// Float rows filled with their own row number, one-hot column weights on the centre
// tap and one-hot row weights on tap k: destination row i shows which row window
// position k held. The rows jump by 0 to 7; every row that no window covers is made
// unreadable, so a manager that read one would fault.
TEST(WeightedWalk, WindowsHoldTheirRowsAndSkippedRowsAreNeverRead) {
  const std::vector<int32_t> ys = {3, 3, 4, 6, 9, 13, 18, 24, 31, 32, 32};
  for (ProcessorClass cls : test::kAllClasses) {
    if (!test::ClassRunsHere(cls)) continue;
    for (const GroupForm& g : kGroups) {
      const int taps = WeightedTaps(g.group);
      const int before = taps / 2 - 1, after = taps / 2;
      for (bool bottomUp : {false, true}) {
        SCOPED_TRACE(testing::Message()
                     << test::ClassName(cls) << " taps " << taps
                     << (IsOneChannel(g.group) ? " C1" : " C4") << (bottomUp ? " bottom-up" : ""));
        PagedRows src(40, bottomUp);
        std::set<int> covered;
        for (int32_t y : ys) {
          for (int k = -before; k <= after; ++k) covered.insert(y + k);
        }
        for (int y = 0; y < 40; ++y) {
          if (!covered.count(y)) src.Forbid(y);
        }
        const int32_t dstWidth = 3, pixel = IsOneChannel(g.group) ? 1 : 4;
        const std::vector<int32_t> xs(dstWidth, 5);
        for (int k = 0; k < taps; ++k) {
          test::WeightedTables tables =
              test::MakeWeightedTables(ys, xs, src.Step(), pixel, OneHot(taps, k, ys.size()),
                                       OneHot(taps, before, dstWidth));
          Rings rings(dstWidth * 4);
          const int32_t dstStep = dstWidth * pixel;
          std::vector<float> dst(dstStep * ys.size(), -1.0f);
          WeightedRowsCall<float> call = test::CallOn<float>(
              src.Origin(), src.Step(), dst.data(), dstStep, dstWidth,
              static_cast<int32_t>(ys.size()), tables, rings, g.channels, g.layout);
          if (!test::CallManager(cls, g.group, call)) break;
          for (size_t i = 0; i < ys.size(); ++i) {
            for (int32_t s = 0; s < dstStep; ++s) {
              ASSERT_EQ(dst[i * dstStep + s], static_cast<float>(ys[i] - before + k))
                  << "window position " << k << ", destination row " << i;
            }
          }
        }
      }
    }
  }
}

// The example walk (srcStep 10, rows at offsets 50, 50, 60, 80, 130): after the last
// destination row the buffers hold the rows it names, buffer for buffer.
TEST(WeightedWalk, TheExampleFillsEachBufferWithItsRow) {
  struct Expect {
    WeightedGroup group;
    std::vector<int> rowInRing;  // the source row that ring k holds at the end
  } const expects[] = {
      {WeightedGroup::FourTapC1, {15, 14, 12, 13}},
      {WeightedGroup::SixTapC1, {14, 13, 11, 12, 16, 15}},
  };
  std::vector<float> image(10 * 20);
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 10; ++x) image[y * 10 + x] = static_cast<float>(y);
  }
  const std::vector<int32_t> ys = {5, 5, 6, 8, 13}, xs = {4};
  for (ProcessorClass cls : test::kAllClasses) {
    if (!test::ClassRunsHere(cls)) continue;
    for (const Expect& e : expects) {
      const int taps = WeightedTaps(e.group);
      SCOPED_TRACE(testing::Message() << test::ClassName(cls) << " taps " << taps);
      test::WeightedTables tables = test::MakeWeightedTables(
          ys, xs, 10, 1, OneHot(taps, 0, ys.size()), OneHot(taps, taps / 2 - 1, 1));
      Rings rings(4);
      std::vector<float> dst(ys.size());
      WeightedRowsCall<float> call = test::CallOn<float>(
          image.data(), 10, dst.data(), 1, 1, static_cast<int32_t>(ys.size()), tables, rings);
      if (!test::CallManager(cls, e.group, call)) continue;  // not built yet
      for (int k = 0; k < taps; ++k) {
        EXPECT_EQ(rings.rows[k][0], static_cast<float>(e.rowInRing[k])) << "ring " << k;
      }
    }
  }
}

// A width or height below 1 returns before anything is read: every table, ring and
// the source may be null.
TEST(WeightedWalk, AnEmptyDestinationReadsAndWritesNothing) {
  const int32_t sizes[][2] = {{0, 3}, {-1, 3}, {3, 0}, {3, -5}, {INT32_MIN, INT32_MIN}};
  for (ProcessorClass cls : test::kAllClasses) {
    if (!test::ClassRunsHere(cls)) continue;
    for (const GroupForm& g : kGroups) {
      for (const auto& size : sizes) {
        int16_t dst[4] = {7, 7, 7, 7};
        WeightedRowsCall<int16_t> call;
        call.dst = dst;
        call.srcStep = 100;
        call.dstStep = 1;
        call.dstWidth = size[0];
        call.dstHeight = size[1];
        call.channels = g.channels;
        call.layout = g.layout;
        ASSERT_TRUE(test::CallManager(cls, g.group, call));
        for (int16_t v : dst) EXPECT_EQ(v, 7);
      }
    }
  }
}

// Pairs of channels and layout other than (4, 4), (3, 3) and (4, 3): the entry refuses
// them and the managers themselves do nothing, so no pair can write past a row. The
// one-channel groups ignore both values.
TEST(WeightedWalk, UnsupportedPixelFormsAreRefused) {
  const int32_t pairs[][2] = {{3, 4}, {5, 3}, {4, 0}, {2, 2}, {1, 1}, {4, 5}, {0, 3}, {-4, 4}};
  std::vector<uint8_t> image(8 * 8 * 4, 200);
  test::TapPaddedSource<uint8_t> src(image, 8, 8, 4, 2, 3);
  const std::vector<int32_t> ys = {1, 2}, xs = {1, 2};
  for (const GroupForm& g : kGroups) {
    const int taps = WeightedTaps(g.group);
    test::WeightedTables tables =
        test::MakeWeightedTables(ys, xs, src.step(), IsOneChannel(g.group) ? 1 : 4,
                                 OneHot(taps, taps / 2 - 1, 2), OneHot(taps, taps / 2 - 1, 2));
    Rings rings(2 * 4);
    for (const auto& pair : pairs) {
      std::vector<uint8_t> dst(2 * 8, 9);
      WeightedRowsCall<uint8_t> call = test::CallOn<uint8_t>(
          src.origin(), src.step(), dst.data(), 8, 2, 2, tables, rings, pair[0], pair[1]);
      SCOPED_TRACE(testing::Message()
                   << "taps " << taps << " channels " << pair[0] << " layout " << pair[1]);
      const ResampleStatus status = RunWeightedRows(ProcessorClass::Generic, g.group, call);
      if (IsOneChannel(g.group)) {
        EXPECT_EQ(status, ResampleStatus::Ok);
        EXPECT_EQ(dst, std::vector<uint8_t>({200, 200, 9, 9, 9, 9, 9, 9,  //
                                             200, 200, 9, 9, 9, 9, 9, 9}));
      } else {
        EXPECT_EQ(status, ResampleStatus::BadSize);
        for (ProcessorClass cls : test::kAllClasses) {
          if (test::ClassRunsHere(cls)) test::CallManager(cls, g.group, call);
        }
        EXPECT_EQ(dst, std::vector<uint8_t>(16, 9));
      }
    }
  }
}

// Address space reserved without memory; pages are made usable one at a time.
class Reserved {
 public:
  explicit Reserved(size_t bytes) : bytes_(bytes) {
    void* p = mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    base_ = p == MAP_FAILED ? nullptr : static_cast<uint8_t*>(p);
  }
  ~Reserved() {
    if (base_ != nullptr) munmap(base_, bytes_);
  }
  uint8_t* base() { return base_; }
  // The page at `at` bytes, readable and writable.
  uint8_t* Page(size_t at) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    mprotect(base_ + at, page, PROT_READ | PROT_WRITE);
    return base_ + at;
  }

 private:
  size_t bytes_;
  uint8_t* base_;
};

// Row offsets near the top of the int32 range, window rows and destination rows beyond
// it: a window that reaches 3.75 GiB past the origin (or before it, for a negative
// step) and destination rows 2.5 GiB apart. Source row y - before + k holds 1 << k and
// every row weight is 1, so a destination sample is 2^taps - 1 only when each window
// row was read from where it lies; an offset that wrapped would fault on the reserved
// pages or count a row twice.
TEST(WeightedWalk, OffsetsBeyondInt32) {
  constexpr int32_t kStep = 0x30000000;    // 768 MiB
  constexpr int32_t kDstStep = 0x50000000;  // 1.25 GiB
  const int32_t dstWidth = 4, dstHeight = 3;
  for (bool bottomUp : {false, true}) {
    Reserved src(size_t{6} * kStep + 4096), dstSpace(size_t{2} * kDstStep + 4096);
    if (src.base() == nullptr || dstSpace.base() == nullptr) {
      GTEST_SKIP() << "no room for 7 GiB of reserved address space";
    }
    // Rows 0 to 5 at kStep apart; bottom-up, row 0 is stored last.
    auto rowAt = [&](int y) { return size_t(bottomUp ? 5 - y : y) * kStep; };
    const int32_t srcStep = bottomUp ? -kStep : kStep;
    const uint8_t* origin = src.base() + rowAt(0);
    for (int y = 0; y < 6; ++y) src.Page(rowAt(y));
    uint8_t* dstRows[dstHeight];
    for (int i = 0; i < dstHeight; ++i) dstRows[i] = dstSpace.Page(size_t(i) * kDstStep);

    for (ProcessorClass cls : test::kAllClasses) {
      if (!test::ClassRunsHere(cls)) continue;
      for (const GroupForm& g : kGroups) {
        const int taps = WeightedTaps(g.group);
        const int before = taps / 2 - 1;
        const int32_t y = before;  // the window starts at row 0
        SCOPED_TRACE(testing::Message()
                     << test::ClassName(cls) << " taps " << taps
                     << (IsOneChannel(g.group) ? " C1" : " C4") << (bottomUp ? " bottom-up" : ""));
        for (int k = 0; k < taps; ++k) {
          std::memset(src.base() + rowAt(k), 1 << k, 64);
        }
        const int32_t pixel = IsOneChannel(g.group) ? 1 : 4;
        const std::vector<int32_t> ys(dstHeight, y), xs = {2, 3, 4, 5};
        const std::vector<float> rowW(taps * dstHeight, 1.0f);
        test::WeightedTables tables = test::MakeWeightedTables(ys, xs, srcStep, pixel, rowW,
                                                               OneHot(taps, before, dstWidth));
        Rings rings(dstWidth * 4);
        for (uint8_t* row : dstRows) std::memset(row, 0, 64);
        WeightedRowsCall<uint8_t> call =
            test::CallOn<uint8_t>(origin, srcStep, dstRows[0], kDstStep, dstWidth, dstHeight,
                                  tables, rings, g.channels, g.layout);
        if (!test::CallManager(cls, g.group, call)) continue;
        for (int i = 0; i < dstHeight; ++i) {
          for (int32_t s = 0; s < dstWidth * pixel; ++s) {
            ASSERT_EQ(+dstRows[i][s], (1 << taps) - 1)
                << "destination row " << i << " sample " << s;
          }
        }
      }
    }
  }
}

TEST(WeightedWalk, TheEntryRefusesRowsBeyondInt32AndUnknownClasses) {
  WeightedRowsCall<float> call;
  call.dstWidth = INT32_MAX / 4 + 1;
  call.dstHeight = 1;
  EXPECT_EQ(RunWeightedRows(ProcessorClass::Generic, WeightedGroup::SixTapCn, call),
            ResampleStatus::BadSize);
  call.layout = 3;
  call.channels = 3;
  call.dstWidth = INT32_MAX / 3 + 1;
  EXPECT_EQ(RunWeightedRows(ProcessorClass::Generic, WeightedGroup::FourTapCn, call),
            ResampleStatus::BadSize);
  call.dstWidth = 0;
  EXPECT_EQ(RunWeightedRows(static_cast<ProcessorClass>(6), WeightedGroup::FourTapC1, call),
            ResampleStatus::BadInterpolation);
  EXPECT_EQ(RunWeightedRows(static_cast<ProcessorClass>(-1), WeightedGroup::FourTapC1, call),
            ResampleStatus::BadInterpolation);
}

}  // namespace
}  // namespace tomelet
