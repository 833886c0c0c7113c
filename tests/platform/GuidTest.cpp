#include "platform/Guid.h"

#include <gtest/gtest.h>

namespace tomelet {
namespace {

TEST(Guid, RandomVersion4) {
  Guid a, b;
  ASSERT_TRUE(NewGuid(a));
  ASSERT_TRUE(NewGuid(b));
  EXPECT_NE(a, b);
  for (const Guid& g : {a, b}) {
    EXPECT_EQ(g.bytes[7] >> 4, 4);          // Data3 high nibble, little-endian
    EXPECT_EQ(g.bytes[8] & 0xC0, 0x80);     // RFC 4122 variant
  }
}

}  // namespace
}  // namespace tomelet
