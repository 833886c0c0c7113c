/*
 * Checks three pieces of the archive entry code with table-driven cases: turning a packed DOS date
 * and time into seconds since 1970, decoding a stored entry name into a backslash-separated byte
 * name and a UTF-16 name, and the entry list's counting, lookup and size cap. Dos builds the
 * inputs and Utc the expected values, so each case reads as calendar dates.
 */
#include <gtest/gtest.h>

#include <ctime>

#include "ArchiveTestUtil.h"
#include "archive/ZarnEntry.h"

namespace {

// Every archive test reads DOS times as UTC, as the fixtures were made.
[[maybe_unused]] ::testing::Environment* const kUtc =
    ::testing::AddGlobalTestEnvironment(new tomelet::test::UtcEnvironment);

// Packs the fields with no range checks, so out-of-range values such as month 0, day 0 or minute
// 63 reach the converter as they are; seconds are halved, so an odd second loses one.
uint32_t Dos(int year, int month, int day, int hour, int minute, int second) {
  // For 2021-06-15 the date half is 41<<9 | 6<<5 | 15 = 21199.
  uint32_t date = static_cast<uint32_t>((year - 1980) << 9 | month << 5 | day);
  uint32_t time = static_cast<uint32_t>(hour << 11 | minute << 5 | second / 2);
  // Date in the high 16 bits, time in the low 16.
  return date << 16 | time;
}

int64_t Utc(int year, int month, int day, int hour, int minute, int second) {
  struct tm tm {};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // timegm reads the fields as UTC, so the expected value does not depend on the local zone.
  return static_cast<int64_t>(timegm(&tm));
}

TEST(ZarnDosTime, ConvertsAndNormalisesLikeTheCalendar) {
  struct Case {
    const char* what;
    uint32_t dos;
    int64_t expected;
  } cases[] = {
      {"ordinary", Dos(2021, 6, 15, 13, 45, 30), 1623764730},
      {"last DOS second", Dos(2107, 12, 31, 23, 59, 58), Utc(2107, 12, 31, 23, 59, 58)},
      {"after 16:00 (bit 15 set)", Dos(2000, 1, 1, 17, 0, 0), Utc(2000, 1, 1, 17, 0, 0)},
      {"day 0 is the last day of the month before", Dos(2021, 3, 0, 12, 0, 0), Utc(2021, 2, 28, 12, 0, 0)},
      {"month 0 is December of the year before", Dos(2021, 0, 10, 0, 0, 0), Utc(2020, 12, 10, 0, 0, 0)},
      {"minute 63 becomes 59", Dos(2021, 6, 15, 10, 63, 0), Utc(2021, 6, 15, 10, 59, 0)},
      {"hour 24 rolls into the next day", Dos(2021, 6, 15, 24, 0, 0), Utc(2021, 6, 16, 0, 0, 0)},
  };
  // Each failure is tagged with its case's description.
  for (const Case& c : cases) EXPECT_EQ(ZarnDosTimeToTime(c.dos), c.expected) << c.what;
}

TEST(ZarnEntryName, DecodesSeparatorsAndCodePages) {
  struct Case {
    const char* what;
    std::string stored;
    uint16_t flags;
    uint32_t codePage;
    std::string name;         // expected pName
    std::u16string wideName;  // expected pWideName
  } cases[] = {
      {"slashes become backslashes", "dir/sub/a.jpg", 0, kZarnCodePageAnsi, "dir\\sub\\a.jpg", u"dir\\sub\\a.jpg"},
      {"trailing CRs go", "a.jpg\r\r", 0, kZarnCodePageAnsi, "a.jpg", u"a.jpg"},
      {"valid UTF-8 without the flag", "\xED\x95\x9C.jpg", 0, kZarnCodePageAnsi, "\xED\x95\x9C.jpg", u"\uD55C.jpg"},
      {"CP949 without the flag", "\xC7\xD1.jpg", 0, kZarnCodePageAnsi, "\xC7\xD1.jpg", u"\uD55C.jpg"},
      {"the flag forces UTF-8", "\xC7\xD1.jpg", kZarnFlagUtf8, kZarnCodePageAnsi, "\xC7\xD1.jpg", u"\uFFFD\uFFFD.jpg"},
      {"code page 949 asked for", "\xC7\xD1", 0, kZarnCodePageKorean, "\xC7\xD1", u"\uD55C"},
      {"a NUL ends the name", std::string("ab\0cd", 5), 0, kZarnCodePageAnsi, "ab", u"ab"},
  };
  for (const Case& c : cases) {
    SZarnEntry e;
    e.nFlags = c.flags;
    // ASSERT ends the test at the first name SetName rejects, before its fields are compared.
    ASSERT_TRUE(e.SetName(c.stored, c.codePage)) << c.what;
    EXPECT_EQ(e.pName, c.name) << c.what;
    EXPECT_EQ(e.pWideName, c.wideName) << c.what;
  }
  // A name that is empty once trailing CRs are dropped, or once it is cut at its first NUL, must
  // be refused.
  for (std::string empty : {std::string(), std::string("\r\r"), std::string("\0x", 2)}) {
    SZarnEntry e;
    EXPECT_FALSE(e.SetName(empty, kZarnCodePageAnsi));
  }
}

TEST(ZarnEntryList, CountsFindsAndStopsAtItsLimit) {
  SZarnEntryList list;
  auto make = [](const char* name, bool folder) {
    auto e = std::make_unique<SZarnEntry>();
    e->SetName(name, kZarnCodePageAnsi);
    if (folder) e->nAttributes = kZarnAttrFolder;
    return e;
  };
  // The trailing "/" becomes "\", and the folder attribute makes this the one folder counted.
  ASSERT_NE(list.Push(make("Pages/", true)), nullptr);
  ASSERT_NE(list.Push(make("Pages/A.jpg", false)), nullptr);
  // Same text as the entry before it apart from case.
  ASSERT_NE(list.Push(make("pages/a.jpg", false)), nullptr);
  EXPECT_EQ(list.nCount, 3);
  EXPECT_EQ(list.nFolders, 1);
  EXPECT_EQ(list.nFiles, 2);
  // Lookups ignore case, and of the two matching names the lower index, 1, is returned.
  EXPECT_EQ(list.FindByName("PAGES\\a.JPG"), 1);
  EXPECT_EQ(list.FindByWideName(u"pages\\A.jpg"), 1);
  EXPECT_EQ(list.FindByName("Pages/A.jpg"), -1);  // stored names use "\"
  // Index 3 equals nCount, so it is out of range, as is any negative index.
  EXPECT_EQ(list.At(3), nullptr);
  EXPECT_EQ(list.At(-1), nullptr);

  while (list.nCount < SZarnEntryList::kMaxEntries) ASSERT_NE(list.Push(make("x", false)), nullptr);
  // Once kMaxEntries are held, Push returns null and the count does not grow.
  EXPECT_EQ(list.Push(make("one too many", false)), nullptr);
  EXPECT_EQ(list.nCount, SZarnEntryList::kMaxEntries);
  // Destroy resets every counter and leaves no entry for At to return.
  list.Destroy();
  EXPECT_EQ(list.nCount, 0);
  EXPECT_EQ(list.nFiles, 0);
  EXPECT_EQ(list.At(0), nullptr);
}

}  // namespace
