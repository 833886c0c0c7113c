// Zero-fill and copy members of classes 1-5: the statuses and bytes of class 0 at every
// alignment and at the lengths where the members change their way of moving bytes,
// streaming included, with nothing touched outside the range.

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <vector>

#include "resample/support/MemoryKernels.h"
#include "resample/support/Support.h"
#include "tests/resample/support/GuardedBuffer.h"

namespace tomelet {
namespace {

using FillFn = ResampleStatus (*)(void*, int32_t);
using CopyFn = ResampleStatus (*)(const void*, void*, int32_t);

struct Member {
  const char* name;
  FillFn fill;
  CopyFn copy;
  bool runs;  // the processor has the instructions the member uses
};
// Class 3's copy reads with SSE3's LDDQU; the other members use SSE2 at most.
const bool kSse3 = __builtin_cpu_supports("sse3");
const Member kMembers[] = {
    {"class 0", ZeroFill, CopyRow, true},
    {"class 1", ZeroFill_Sse, CopyRow_Sse, true},
    {"class 2", ZeroFill_Sse2, CopyRow_Sse2, true},
    {"class 3", ZeroFill_Sse3, CopyRow_Sse3, kSse3},
    {"class 4", ZeroFill_Ssse3, CopyRow_Ssse3, true},
    {"class 5", ZeroFill_Sse41, CopyRow_Sse41, true},
};

std::vector<unsigned char> Pattern(size_t n, unsigned seed) {
  std::vector<unsigned char> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<unsigned char>((i * 131 + seed) % 251 + 1);
  return v;
}

// buffer holds want[offset ... offset + length) there and before elsewhere.
::testing::AssertionResult Holds(const std::vector<unsigned char>& buffer,
                                 const std::vector<unsigned char>& before, size_t offset,
                                 size_t length, const unsigned char* want) {
  if (std::memcmp(buffer.data(), before.data(), offset) != 0) {
    return ::testing::AssertionFailure() << "changed before the range";
  }
  if (std::memcmp(buffer.data() + offset, want, length) != 0) {
    return ::testing::AssertionFailure() << "wrong bytes in the range";
  }
  const size_t end = offset + length;
  if (std::memcmp(buffer.data() + end, before.data() + end, buffer.size() - end) != 0) {
    return ::testing::AssertionFailure() << "changed after the range";
  }
  return ::testing::AssertionSuccess();
}

TEST(RowHelperClasses, StatusesAsClassZero) {
  for (const Member& m : kMembers) {
    if (!m.runs) continue;
    unsigned char byte = 7;
    const uint32_t src[3] = {1, 2, 3};
    uint32_t dst[3] = {};
    EXPECT_EQ(m.fill(nullptr, 0), ResampleStatus::NullPointer) << m.name;
    EXPECT_EQ(m.fill(&byte, 0), ResampleStatus::BadSize) << m.name;
    EXPECT_EQ(m.fill(&byte, -1), ResampleStatus::BadSize) << m.name;
    EXPECT_EQ(byte, 7);
    EXPECT_EQ(m.copy(src, nullptr, 3), ResampleStatus::NullPointer) << m.name;
    EXPECT_EQ(m.copy(nullptr, dst, 0), ResampleStatus::NullPointer) << m.name;
    EXPECT_EQ(m.copy(src, dst, 0), ResampleStatus::BadSize) << m.name;
    EXPECT_EQ(m.copy(src, dst, 2), ResampleStatus::Ok) << m.name;
    EXPECT_EQ(std::vector<uint32_t>(dst, dst + 3), (std::vector<uint32_t>{1, 2, 0})) << m.name;
  }
}

// Lengths around every place a member changes its way: the small-count paths, the 16- and
// 64-byte blocks, class 1's 20480-byte streaming zero-fill and its copies from 2048 and
// 4096 elements, with a page-by-page copy from 20480 bytes.
TEST(RowHelperClasses, ExactBytesAtEveryAlignmentAndAwkwardLength) {
  const int32_t lengths[] = {1,    2,    3,    4,     7,     8,     15,    16,    17,    31,
                             32,   33,   63,   64,    65,    127,   128,   129,   255,   1000,
                             8188, 8192, 8196, 16380, 16384, 16388, 20476, 20479, 20480, 20484,
                             40000, 61453};
  const size_t room = 61453 + 64;
  const std::vector<unsigned char> source = Pattern(room, 3);
  const std::vector<unsigned char> before = Pattern(room, 101);
  const std::vector<unsigned char> zeros(room, 0);
  for (const Member& m : kMembers) {
    if (!m.runs) continue;
    for (int32_t length : lengths) {
      for (int offset : {0, 1, 3, 4, 8, 13, 16, 31}) {
        std::vector<unsigned char> buffer(before);
        ASSERT_EQ(m.fill(buffer.data() + offset, length), ResampleStatus::Ok);
        ASSERT_TRUE(Holds(buffer, before, offset, length, zeros.data()))
            << m.name << " zero-fill of " << length << " at " << offset;
        if (length % 4 != 0) continue;
        // Source and destination misaligned by different amounts.
        const int srcOffset = (offset * 5 + 2) % 32;
        std::vector<unsigned char> target(before);
        ASSERT_EQ(m.copy(source.data() + srcOffset, target.data() + offset, length / 4),
                  ResampleStatus::Ok);
        ASSERT_TRUE(Holds(target, before, offset, length, source.data() + srcOffset))
            << m.name << " copy of " << length << " from " << srcOffset << " to " << offset;
      }
    }
  }
}

// A range that ends exactly at an inaccessible page, and one that starts a page after a
// misaligned start: no member reads or writes a byte outside it.
TEST(RowHelperClasses, RangesEndingAtAGuardPage) {
  for (const Member& m : kMembers) {
    if (!m.runs) continue;
    for (int32_t length : {1, 5, 17, 64, 100, 4096, 20480, 70000}) {
      test::GuardedBuffer zeroed(static_cast<size_t>(length));
      std::memset(zeroed.data(), 0x5A, zeroed.size());
      ASSERT_EQ(m.fill(zeroed.data(), length), ResampleStatus::Ok);
      const std::vector<unsigned char> zeros(zeroed.size(), 0);
      ASSERT_EQ(std::memcmp(zeroed.data(), zeros.data(), zeros.size()), 0) << m.name;
      const int32_t words = (length + 3) / 4;
      test::GuardedBuffer from(4 * static_cast<size_t>(words));
      test::GuardedBuffer to(4 * static_cast<size_t>(words));
      const std::vector<unsigned char> pattern = Pattern(from.size(), 9);
      std::memcpy(from.data(), pattern.data(), pattern.size());
      ASSERT_EQ(m.copy(from.data(), to.data(), words), ResampleStatus::Ok);
      ASSERT_EQ(std::memcmp(to.data(), pattern.data(), pattern.size()), 0) << m.name;
    }
  }
}

int64_t gQueries = 0;
int64_t SmallCache() {
  ++gQueries;
  return 4096;
}
int64_t NoCache() {
  ++gQueries;
  return -1;
}

// The streaming paths of classes 2-5, made to run by a cache that the query reports small:
// zero-fill from 512 KiB, copies in 256 KiB blocks with a last partial block.
TEST(RowHelperClasses, StreamingLeavesTheSameBytes) {
  const int32_t length = 600000 + 13;
  const std::vector<unsigned char> source = Pattern(length + 64, 5);
  const std::vector<unsigned char> before(length + 64, 0xCC);
  const std::vector<unsigned char> zeros(length, 0);
  for (int offset : {0, 3, 8}) {
    std::vector<unsigned char> buffer(before);
    gQueries = 0;
    ZeroFillVector(buffer.data() + offset, length, &SmallCache);
    EXPECT_EQ(gQueries, 1);
    ASSERT_TRUE(Holds(buffer, before, offset, length, zeros.data()));
    for (bool lddqu : {false, kSse3}) {
      std::vector<unsigned char> target(before);
      gQueries = 0;
      CopyVector(source.data() + 5, target.data() + offset, length, 64, lddqu, &SmallCache);
      EXPECT_EQ(gQueries, 1);
      ASSERT_TRUE(Holds(target, before, offset, length, source.data() + 5));
    }
  }
}

// The cache is asked about only above the thresholds: zero-fill above 512 KiB, the copies
// from theirs; when no size is found the plain loops run.
TEST(RowHelperClasses, CacheQueriedOnlyForLargeBuffers) {
  std::vector<unsigned char> buffer(0x80000 + 64, 1);
  gQueries = 0;
  ZeroFillVector(buffer.data(), 0x80000, &SmallCache);
  EXPECT_EQ(gQueries, 0);
  ZeroFillVector(buffer.data(), 0x80001, &NoCache);
  EXPECT_EQ(gQueries, 1);
  EXPECT_EQ(std::accumulate(buffer.begin(), buffer.begin() + 0x80001, 0), 0);
  std::vector<unsigned char> target(buffer.size(), 7);
  gQueries = 0;
  CopyVector(buffer.data(), target.data(), 0x20000, 0x20001, false, &NoCache);
  EXPECT_EQ(gQueries, 0);
  CopyVector(buffer.data(), target.data(), 0x20001, 0x20001, false, &NoCache);
  EXPECT_EQ(gQueries, 1);
  EXPECT_EQ(std::accumulate(target.begin(), target.begin() + 0x20001, 0), 0);
}

}  // namespace
}  // namespace tomelet
