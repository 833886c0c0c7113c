// Aligned memory, zero-fill, copy and truncation.

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "resample/support/Support.h"
#include "tests/resample/core/CountingHooks.h"

namespace tomelet {
namespace {

// Counts of 0 or below return null before reaching the allocator, and freeing null does not reach
// the free hook.
TEST(AlignedAlloc, RefusesCountsBelowOneWithoutAllocating) {
  CountingHooks hooks;
  EXPECT_EQ(AlignedAlloc32(0), nullptr);
  EXPECT_EQ(AlignedAlloc32(-5), nullptr);
  EXPECT_EQ(AlignedAlloc16(0), nullptr);
  EXPECT_EQ(AlignedAlloc8(-1), nullptr);
  EXPECT_EQ(hooks.allocations(), 0);
  AlignedFree(nullptr);
  EXPECT_EQ(hooks.frees(), 0);
}

TEST(AlignedAlloc, RefusesRequestsBeyond32BitsWithoutAllocating) {
  CountingHooks hooks;
  // 4 x count + 32 + an 8-byte pointer must fit in 32 bits: 1,073,741,813 is the
  // largest 32-bit count.
  EXPECT_EQ(AlignedAlloc32(1073741814), nullptr);
  // 1073741814 x 4 = 4,294,967,256; adding 40 bytes of slack gives exactly 2^32, one past the
  // largest 32-bit value. Larger counts overflow further.
  EXPECT_EQ(AlignedAlloc32(1073741815), nullptr);
  EXPECT_EQ(AlignedAlloc32(INT32_MAX), nullptr);
  EXPECT_EQ(hooks.allocations(), 0);
}

// The request made and the limit refused are one sum: count x size, 32 bytes to reach
// the alignment, and the raw address, a whole pointer, in front of the block.
TEST(AlignedAlloc, AsksForWhatItsLimitCounts) {
  // The slack is the alignment room plus the stored raw pointer, 40 bytes with 8-byte pointers.
  const uint64_t slack = 32 + sizeof(void*);
  {
    CountingHooks hooks;
    for (int32_t count : {1, 1000}) {
      void* blocks[3] = {AlignedAlloc32(count), AlignedAlloc16(count), AlignedAlloc8(count)};
      // Braced initialisers run left to right, so the last request is the 8-bit one: count x 1
      // plus slack.
      EXPECT_EQ(hooks.lastRequest(), uint64_t{1} * count + slack);
      for (void* block : blocks) AlignedFree(block);
    }
    void* block = AlignedAlloc32(1000);
    // 1000 four-byte elements make 4000 bytes plus slack.
    EXPECT_EQ(hooks.lastRequest(), 4000 + slack);
    AlignedFree(block);
  }
  // The largest count whose request fits 32 bits, 1073741813 with 8-byte pointers.
  const auto largest = static_cast<int32_t>((uint64_t{0xFFFFFFFF} - slack) / 4);
  CountingHooks hooks(0);  // the allocation fails, so nothing of 4 GiB is taken
  // One past the limit is refused before the allocator is reached. The limit itself is passed on
  // and the hook refuses it, and the request recorded is the full sum.
  EXPECT_EQ(AlignedAlloc32(largest + 1), nullptr);
  EXPECT_EQ(hooks.allocations(), 0);
  EXPECT_EQ(AlignedAlloc32(largest), nullptr);
  EXPECT_EQ(hooks.allocations(), 1);
  EXPECT_EQ(hooks.lastRequest(), uint64_t{4} * largest + slack);
}

TEST(AlignedAlloc, BlocksAre32ByteAlignedAndKeepTheRawAddressInFront) {
  CountingHooks hooks;
  for (int32_t count : {1, 3, 31, 32, 33, 1000}) {
    void* blocks[3] = {AlignedAlloc32(count), AlignedAlloc16(count), AlignedAlloc8(count)};
    const size_t sizes[3] = {4u * count, 2u * count, 1u * count};
    for (int i = 0; i < 3; ++i) {
      ASSERT_NE(blocks[i], nullptr);
      // Every element size gets the same 32-byte alignment.
      EXPECT_EQ(reinterpret_cast<uintptr_t>(blocks[i]) % 32, 0u);
      void* raw;
      // memcpy reads the stored pointer without assuming the bytes before the block are aligned
      // for a pointer load.
      std::memcpy(&raw, static_cast<char*>(blocks[i]) - sizeof(void*), sizeof raw);
      EXPECT_EQ(raw, hooks.lastRawFor(blocks[i]));
      std::memset(blocks[i], 0xA5, sizes[i]);  // ASan checks the block lies inside the raw one
      AlignedFree(blocks[i]);
    }
  }
  EXPECT_EQ(hooks.live(), 0);
}

// Null gives NullPointer even with a count of 0, so the pointer check comes first. byte stays 7
// after BadSize, so nothing was written.
TEST(ZeroFill, PointerIsTestedBeforeCount) {
  EXPECT_EQ(ZeroFill(nullptr, 0), ResampleStatus::NullPointer);
  EXPECT_EQ(ZeroFill(nullptr, 10), ResampleStatus::NullPointer);
  unsigned char byte = 7;
  EXPECT_EQ(ZeroFill(&byte, 0), ResampleStatus::BadSize);
  EXPECT_EQ(ZeroFill(&byte, -3), ResampleStatus::BadSize);
  EXPECT_EQ(byte, 7);
}

TEST(CopyRow, StatusesAndCount) {
  const uint32_t src[5] = {1, 2, 3, 4, 5};
  uint32_t dst[5] = {};
  // Null on either side is reported before the count is checked.
  EXPECT_EQ(CopyRow(src, nullptr, 5), ResampleStatus::NullPointer);
  EXPECT_EQ(CopyRow(nullptr, dst, 0), ResampleStatus::NullPointer);
  EXPECT_EQ(CopyRow(src, dst, 0), ResampleStatus::BadSize);
  // A count of 3 copies three 32-bit values here, leaving the last two zero.
  EXPECT_EQ(CopyRow(src, dst, 3), ResampleStatus::Ok);
  EXPECT_EQ(std::vector<uint32_t>(dst, dst + 5), (std::vector<uint32_t>{1, 2, 3, 0, 0}));
}

// Every alignment and awkward length is cleared and copied exactly, with the bytes on
// either side untouched.
TEST(ZeroFillAndCopy, ExactAtAnyAlignmentAndLength) {
  std::vector<unsigned char> pattern(300);
  // Successive bytes differ by 7, so a shifted or missed byte shows as a mismatch.
  for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<unsigned char>(i * 7 + 1);
  // Eight starting offsets combine with lengths on either side of 4, 32 and 64.
  for (int offset = 0; offset < 8; ++offset) {
    for (int length : {1, 3, 4, 5, 31, 32, 33, 63, 64, 65, 100, 257}) {
      std::vector<unsigned char> buffer(pattern);
      ASSERT_EQ(ZeroFill(buffer.data() + offset, length), ResampleStatus::Ok);
      for (int i = 0; i < static_cast<int>(buffer.size()); ++i) {
        const bool inside = i >= offset && i < offset + length;
        ASSERT_EQ(buffer[i], inside ? 0 : pattern[i]) << offset << " " << length << " " << i;
      }
      std::vector<unsigned char> target(300, 0xEE);
      // The source starts at 7 - offset, so source and destination shift against each other: with
      // offset 2 the copy reads from index 5, and target[2] must equal pattern[5].
      CopyBytes(pattern.data() + (7 - offset), target.data() + offset, length);
      for (int i = 0; i < static_cast<int>(target.size()); ++i) {
        const bool inside = i >= offset && i < offset + length;
        ASSERT_EQ(target[i], inside ? pattern[i - offset + 7 - offset] : 0xEE);
      }
    }
  }
}

TEST(TruncateToInt32, TowardZeroAndIndefiniteOutsideTheRange) {
  struct Case {
    double x;
    int32_t expected;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // Values inside the range truncate even at its ends, 2147483647.5 to the maximum and
  // -2147483648.9 to the minimum. Anything beyond the range, infinite or NaN gives INT32_MIN on
  // either side, not a clamp to the nearer end.
  const Case cases[] = {
      {2.9, 2},
      {-2.9, -2},
      {0.0, 0},
      {-0.0, 0},
      {0.9999999, 0},
      {-0.9999999, 0},
      {2147483647.5, 2147483647},
      {-2147483648.9, INT32_MIN},
      {2147483648.0, INT32_MIN},
      {-2147483649.0, INT32_MIN},
      {1e300, INT32_MIN},
      {-1e300, INT32_MIN},
      {inf, INT32_MIN},
      {-inf, INT32_MIN},
      {std::nan(""), INT32_MIN},
      {-std::nan(""), INT32_MIN},
  };
  for (const Case& c : cases) EXPECT_EQ(TruncateToInt32(c.x), c.expected) << c.x;
}

TEST(TruncateToInt32, IgnoresTheRoundingModeInForce) {
  // The mode is restored at the end so later tests run in the usual mode.
  const int saved = std::fegetround();
  for (int mode : {FE_UPWARD, FE_DOWNWARD, FE_TONEAREST}) {
    std::fesetround(mode);
    // Rounding to nearest would give 2 and 4 for 2.5 and 3.5, and rounding upward 3 and 4.
    // Truncation gives 2 and 3 in all three modes, and the mode itself is left as set.
    EXPECT_EQ(TruncateToInt32(2.5), 2);
    EXPECT_EQ(TruncateToInt32(-2.5), -2);
    EXPECT_EQ(TruncateToInt32(3.5), 3);
    EXPECT_EQ(std::fegetround(), mode);
  }
  std::fesetround(saved);
}


// The optimiser sees these arguments as constants; a fold with C's conversion rules would
// give 2147483647 and 0. The same values through memory the compiler cannot see into must
// agree.
TEST(TruncateToInt32, ConstantArgumentsGiveTheRunTimeResult) {
  EXPECT_EQ(TruncateToInt32(2147483648.0), INT32_MIN);
  EXPECT_EQ(TruncateToInt32(__builtin_nan("")), INT32_MIN);
  EXPECT_EQ(TruncateToInt32(__builtin_inf()), INT32_MIN);
  EXPECT_EQ(TruncateToInt32(-2147483649.0), INT32_MIN);
  EXPECT_EQ(TruncateToInt32(2147483647.9), 2147483647);
  EXPECT_EQ(TruncateToInt32(-2147483648.9), INT32_MIN);
  EXPECT_EQ(TruncateToInt32(-7.9), -7);
  EXPECT_EQ(TruncateFloatToInt32(2147483648.0f), INT32_MIN);
  EXPECT_EQ(TruncateFloatToInt32(__builtin_nanf("")), INT32_MIN);
  EXPECT_EQ(TruncateFloatToInt32(-__builtin_inff()), INT32_MIN);
  // 2147483520 is the largest float below 2^31, since floats there are 128 apart, so it stays in
  // range; 0.99999994f is the largest float below 1.
  EXPECT_EQ(TruncateFloatToInt32(2147483520.0f), 2147483520);
  EXPECT_EQ(TruncateFloatToInt32(-2147483648.0f), INT32_MIN);
  EXPECT_EQ(TruncateFloatToInt32(-2.75f), -2);
  EXPECT_EQ(TruncateFloatToInt32(0.99999994f), 0);
  // A loop over a constant table, which the optimiser may unroll and fold.
  constexpr double kOut[] = {2147483648.0, __builtin_nan(""), 1e300, -1e300, -2147483649.0};
  // Counts the out-of-range inputs that give INT32_MIN; all five must.
  int indefinite = 0;
  for (double x : kOut) indefinite += TruncateToInt32(x) == INT32_MIN;
  EXPECT_EQ(indefinite, 5);
  constexpr float kOutF[] = {2147483648.0f, __builtin_nanf(""), 1e30f, -1e30f};
  indefinite = 0;
  for (float x : kOutF) indefinite += TruncateFloatToInt32(x) == INT32_MIN;
  EXPECT_EQ(indefinite, 4);

  // Volatile forces a load at run time, so these go through the run-time conversion and must match
  // the constant calls above.
  volatile double big = 2147483648.0, nan = __builtin_nan(""), small = -7.9;
  EXPECT_EQ(TruncateToInt32(big), INT32_MIN);
  EXPECT_EQ(TruncateToInt32(nan), INT32_MIN);
  EXPECT_EQ(TruncateToInt32(small), -7);
  volatile float bigF = 2147483648.0f, nanF = __builtin_nanf(""), smallF = -2.75f;
  EXPECT_EQ(TruncateFloatToInt32(bigF), INT32_MIN);
  EXPECT_EQ(TruncateFloatToInt32(nanF), INT32_MIN);
  EXPECT_EQ(TruncateFloatToInt32(smallF), -2);
}

}  // namespace
}  // namespace tomelet
