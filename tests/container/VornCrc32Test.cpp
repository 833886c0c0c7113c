/*
 * Checks VornCrc32 against known values and against zlib's crc32, for every implementation path
 * the machine offers, for block-wise use with the running value passed back in, and for random
 * splits. The third argument is the CRC so far, so calling it piece by piece must equal one call
 * over all the bytes.
 */
#include "container/VornCrc32.h"

#include <gtest/gtest.h>
#include <random>
#include <vector>
#include <zlib.h>

namespace {

TEST(VornCrc32, KnownValuesAndDegenerateArguments) {
  const uint8_t check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  // The nine ASCII digits give the usual CRC-32 check value; a zero length returns the running
  // value unchanged, while a null pointer gives 0.
  EXPECT_EQ(VornCrc32(check, sizeof check, 0), 0xCBF43926u);
  EXPECT_EQ(VornCrc32(check, 0, 0), 0u);  // CRC of no bytes
  EXPECT_EQ(VornCrc32(check, 0, 0x12345678u), 0x12345678u);
  EXPECT_EQ(VornCrc32(nullptr, 9, 0x12345678u), 0u);
  const uint8_t zeros[4] = {};
  EXPECT_EQ(VornCrc32(zeros, 4, 0), 0x2144DF1Cu);
}

using tomelet::CrcPath;

TEST(VornCrc32, EveryPathEqualsZlib) {
  std::mt19937 rng(3);
  std::vector<uint8_t> data(5000);
  for (auto& b : data) b = static_cast<uint8_t>(rng());
  for (CrcPath path : {CrcPath::Table, CrcPath::Folded, CrcPath::FoldedWide}) {
    // Paths the CPU lacks are skipped; sizes step by 1 up to 1100, then by 97.
    if (!tomelet::CrcPathAvailable(path)) continue;
    for (uint32_t size = 0; size <= 5000; size += (size < 1100 ? 1 : 97)) {
      // The product wraps around in 32 bits, giving each size a different start value.
      const uint32_t start = size * 2654435761u;  // continuing from varied running values
      ASSERT_EQ(tomelet::VornCrc32On(path, data.data(), size, start),
                static_cast<uint32_t>(crc32(start, data.data(), size)))
          << static_cast<int>(path) << " " << size;
    }
  }
}

TEST(VornCrc32, BlocksOf4096EqualOneCallAndZlib) {
  std::mt19937 rng(42);
  // Around the sizes where the folding path starts and where its 64- and 16-byte
  // steps end.
  for (size_t size : {size_t{1}, size_t{7}, size_t{255}, size_t{256}, size_t{257}, size_t{271}, size_t{319},
                      size_t{320}, size_t{335}, size_t{4096}, size_t{4097}, size_t{1000003}}) {
    std::vector<uint8_t> data(size);
    for (auto& b : data) b = static_cast<uint8_t>(rng());
    const uint32_t whole = VornCrc32(data.data(), static_cast<uint32_t>(size), 0);
    uint32_t blocks = 0;
    // Each block continues from the previous result; 1000003 bytes make 244 full blocks and a
    // 579-byte tail.
    for (size_t off = 0; off < size; off += 4096)
      blocks = VornCrc32(data.data() + off, static_cast<uint32_t>(std::min<size_t>(4096, size - off)), blocks);
    EXPECT_EQ(blocks, whole) << size;
    EXPECT_EQ(whole, static_cast<uint32_t>(crc32(0, data.data(), static_cast<uInt>(size)))) << size;
  }
}

TEST(VornCrc32, ContinuesFromAnyRunningValueAtAnySplit) {
  std::mt19937 rng(7);
  std::vector<uint8_t> data(70000);
  for (auto& b : data) b = static_cast<uint8_t>(rng());
  const uint32_t whole = static_cast<uint32_t>(crc32(0, data.data(), static_cast<uInt>(data.size())));
  for (int trial = 0; trial < 50; ++trial) {
    uint32_t crc = 0;
    for (size_t off = 0; off < data.size();) {
      // Pieces run from 0 to 2999 bytes, so zero-length calls are mixed in too.
      size_t n = std::min<size_t>(data.size() - off, rng() % 3000);
      crc = VornCrc32(data.data() + off, static_cast<uint32_t>(n), crc);
      off += n;
    }
    ASSERT_EQ(crc, whole) << trial;
  }
}

}  // namespace
