#include "platform/Text.h"

#include <gtest/gtest.h>

namespace tomelet {
namespace {

TEST(Text, RoundTripsAcrossPlanes) {
  // ASCII, Hangul, and U+1F600 (a surrogate pair in UTF-16).
  const std::string utf8 = "ab \xEC\xA0\x9C\xEB\xAA\xA9 \xF0\x9F\x98\x80";
  std::u16string utf16 = Utf8ToUtf16(utf8);
  EXPECT_EQ(utf16, u"ab 제목 \U0001F600");
  ASSERT_EQ(utf16.size(), 8u);
  EXPECT_EQ(utf16[6], 0xD83D);
  EXPECT_EQ(utf16[7], 0xDE00);
  EXPECT_EQ(Utf16ToUtf8(utf16), utf8);
}

TEST(Text, MalformedInputBecomesReplacementCharacters) {
  struct Case { std::string in; std::u16string out; } cases[] = {
      {"\x80", u"\uFFFD"},                 // lone continuation byte
      {"\xC0\xAF", u"\uFFFD\uFFFD"},       // overlong "/"
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // encoded surrogate
      {"a\xE2\x82", u"a\uFFFD\uFFFD"},     // truncated at the end
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Utf8ToUtf16(c.in), c.out) << c.in.size();
    EXPECT_FALSE(IsValidUtf8(c.in));
  }
  EXPECT_EQ(Utf16ToUtf8(u"x\xD800y"), "x\xEF\xBF\xBDy");  // unpaired surrogate
}

TEST(Text, AnsiIsUtf8WhenValidElseCp949) {
  EXPECT_EQ(AnsiToUtf16("\xEC\xA0\x9C"), u"제");
  // "제목" in CP949 is C1 A6 B8 F1: not valid UTF-8.
  EXPECT_EQ(AnsiToUtf16("\xC1\xA6\xB8\xF1.jpg"), u"제목.jpg");
}

TEST(Text, BrokenCp949EndsCleanly) {
  // glibc reports this bad ending with no input left to skip: found by fuzzing.
  std::u16string text = Cp949ToUtf16("\x5D\xA8\xA2\xA2\xE8");
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.front(), u']');
  EXPECT_EQ(text.back(), u'\uFFFD');
  EXPECT_LE(text.size(), 5u);
  // Lone lead bytes and a lead byte at the end.
  EXPECT_EQ(Cp949ToUtf16("a\x81"), u"a\uFFFD");
  EXPECT_EQ(Cp949ToUtf16("\xFF\xFF" "b"), u"\uFFFD\uFFFDb");
}

TEST(Text, LittleEndianBytes) {
  EXPECT_EQ(Utf16ToLeBytes(u"A\uAC00"), std::string("A\0\x00\xAC", 4));
  EXPECT_EQ(Utf16FromLeBytes(std::string("A\0\x00\xAC\x01", 5)), u"A\uAC00");
}

TEST(Text, AsciiCaseFolding) {
  EXPECT_TRUE(EndsWithIgnoreAsciiCase(u"book.ZBK", u".zbk"));
  EXPECT_FALSE(EndsWithIgnoreAsciiCase(u"zbk", u".zbk"));
  EXPECT_TRUE(EqualsIgnoreAsciiCase(u"Ab가", u"aB가"));
}

}  // namespace
}  // namespace tomelet
