#include "container/VornCrc32.h"

#include <gtest/gtest.h>
#include <random>
#include <vector>
#include <zlib.h>

namespace {

TEST(VornCrc32, KnownValuesAndDegenerateArguments) {
  const uint8_t check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  EXPECT_EQ(VornCrc32(check, sizeof check, 0), 0xCBF43926u);
  EXPECT_EQ(VornCrc32(check, 0, 0), 0u);  // CRC of no bytes
  EXPECT_EQ(VornCrc32(check, 0, 0x12345678u), 0x12345678u);
  EXPECT_EQ(VornCrc32(nullptr, 9, 0x12345678u), 0u);
  const uint8_t zeros[4] = {};
  EXPECT_EQ(VornCrc32(zeros, 4, 0), 0x2144DF1Cu);
}

TEST(VornCrc32, BlocksOf4096EqualOneCallAndZlib) {
  std::mt19937 rng(42);
  for (size_t size : {size_t{1}, size_t{7}, size_t{4096}, size_t{4097}, size_t{1000003}}) {
    std::vector<uint8_t> data(size);
    for (auto& b : data) b = static_cast<uint8_t>(rng());
    const uint32_t whole = VornCrc32(data.data(), static_cast<uint32_t>(size), 0);
    uint32_t blocks = 0;
    for (size_t off = 0; off < size; off += 4096)
      blocks = VornCrc32(data.data() + off, static_cast<uint32_t>(std::min<size_t>(4096, size - off)), blocks);
    EXPECT_EQ(blocks, whole) << size;
    EXPECT_EQ(whole, static_cast<uint32_t>(crc32(0, data.data(), static_cast<uInt>(size)))) << size;
  }
}

}  // namespace
