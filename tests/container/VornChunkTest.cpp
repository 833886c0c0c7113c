/*
 * Exercises CVornChunk: attributes set by key, UpdateSizes filling the 32-bit attribute and child
 * byte counts of the 16-byte header (tag, attribute bytes, child bytes, data bytes), Write
 * emitting header, attribute records and children, and the lookup of child offsets. MeasureSize
 * gives a 64-bit total even where those counts would overflow.
 */
#include "container/VornChunk.h"

#include <gtest/gtest.h>

#include "tests/container/VornTestUtil.h"

namespace {

using vorntest::MemoryOut;

TEST(VornChunk, SetAttributeReplacesInPlaceAndRefusesEmptyValues) {
  CVornChunk c;
  c.Init(VornTag("ZBK0"));
  EXPECT_TRUE(c.SetAttributeU32(VornTag("VERS"), 1));
  EXPECT_TRUE(c.SetAttributeU32(VornTag("FSIZ"), 0));
  EXPECT_TRUE(c.SetAttributeU32(VornTag("ENCR"), 2));
  EXPECT_TRUE(c.SetAttributeU32(VornTag("FSIZ"), 1256));
  EXPECT_TRUE(c.SetAttributeU32(VornTag("ENCR"), 2));
  // A repeated key replaces its value at its first position, so three keys remain and FSIZ keeps
  // index 1; the value is stored as four little-endian bytes.
  ASSERT_EQ(c.arrAttr.size(), 3u);
  EXPECT_EQ(c.arrAttr[1]->nKey, VornTag("FSIZ"));
  EXPECT_EQ(vorntest::U32At({c.arrAttr[1]->pData[0], c.arrAttr[1]->pData[1], c.arrAttr[1]->pData[2],
                             c.arrAttr[1]->pData[3]}, 0), 1256u);

  // A zero length or null data is refused and adds nothing.
  EXPECT_FALSE(c.SetAttribute(VornTag("NONE"), "x", 0));
  EXPECT_FALSE(c.SetAttribute(VornTag("NONE"), nullptr, 4));
  EXPECT_EQ(c.FindAttribute(VornTag("NONE")), nullptr);
  EXPECT_EQ(c.arrAttr.size(), 3u);
}

TEST(VornChunk, WritesHeaderAttributesChildrenData) {
  CVornChunk root;
  root.Init(VornTag("ROOT"));
  root.SetAttribute(VornTag("ABCD"), "xyz", 3);  // odd lengths take no padding
  auto child = std::make_unique<CVornChunk>();
  child->Init(VornTag("KID1"));
  child->nDataSize = 2;
  child->pData = std::make_unique<uint8_t[]>(2);
  child->pData[0] = 0xEE;
  child->pData[1] = 0xFF;
  CVornChunk* kid = child.get();
  root.arrChild.push_back(std::move(child));
  ASSERT_TRUE(root.UpdateSizes());
  // 11 = 4-byte key + 4-byte length + 3 data bytes; 18 = the child's 16-byte header + 2 data
  // bytes.
  EXPECT_EQ(root.nAttrSize, 11u);
  EXPECT_EQ(root.nChildSize, 18u);

  MemoryOut out;
  ASSERT_TRUE(root.Write(&out));
  const std::vector<uint8_t> expected = {
      'R', 'O', 'O', 'T', 11, 0, 0, 0, 18, 0, 0, 0, 0, 0, 0, 0,  // header
      'A', 'B', 'C', 'D', 3,  0, 0, 0, 'x', 'y', 'z',            // attribute
      'K', 'I', 'D', '1', 0,  0, 0, 0, 0,  0, 0, 0, 2, 0, 0, 0, 0xEE, 0xFF};
  EXPECT_EQ(out.bytes, expected);

  // 16-byte root header + 11 attribute bytes = 27; 0 stands for no such direct child.
  EXPECT_EQ(root.GetChildOffset(0), 27u);
  EXPECT_EQ(root.FindChildOffset(kid), 27u);
  EXPECT_EQ(root.GetChildOffset(1), 0u);  // index equal to the number of children
  EXPECT_EQ(root.GetChildOffset(-1), 0u);
  CVornChunk stranger;
  EXPECT_EQ(root.FindChildOffset(&stranger), 0u);
  EXPECT_EQ(root.FindChildOffset(&root), 0u);
}

TEST(VornChunk, KeyZeroOrFailedWriteFailsTheChunk) {
  CVornChunk c;
  c.Init(VornTag("TEST"));
  // SetAttribute accepts key 0, but Write then fails.
  c.SetAttribute(0, "v", 1);
  MemoryOut out;
  EXPECT_FALSE(c.Write(&out));

  CVornChunk d;
  d.Init(VornTag("TEST"));
  d.SetAttribute(VornTag("GOOD"), "value", 5);
  MemoryOut full;
  full.failAt = 20;  // inside the attribute record
  EXPECT_FALSE(d.Write(&full));
  // The 16 header bytes and the attribute's 4-byte key reached the stream before it refused more.
  EXPECT_EQ(full.bytes.size(), 20u);
}

TEST(VornChunk, CountsThatDoNotFit32BitsAreReported) {
  CVornChunk parent;
  parent.Init(VornTag("BODY"));
  for (int i = 0; i < 2; ++i) {
    auto page = std::make_unique<CVornChunk>();
    page->Init(VornTag("FILE"));
    page->nDataSize = 0x80000000u;
    parent.arrChild.push_back(std::move(page));
  }
  // Two children of 16 + 0x80000000 bytes overflow the 32-bit child count, so UpdateSizes fails
  // while MeasureSize still gives the 64-bit total; one such child fits.
  EXPECT_FALSE(parent.UpdateSizes());
  EXPECT_EQ(parent.MeasureSize(), 16u + 2 * (16u + 0x80000000ull));
  parent.arrChild.pop_back();
  EXPECT_TRUE(parent.UpdateSizes());
}

}  // namespace
