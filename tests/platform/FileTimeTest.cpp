/*
 * Checks conversions between Unix seconds or timespecs and 100-nanosecond ticks counted from 1601,
 * and between Unix time and packed DOS date and time read in the local zone.
 */
#include "platform/FileTime.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace tomelet {
namespace {

TEST(FileTime, KnownDates) {
  // Unix time 0 lies 11644473600 seconds after 1601, at 10^7 ticks per second.
  EXPECT_EQ(FileTimeFromUnix(0), 116444736000000000ULL);
  // 2000-01-01 00:00:00 UTC
  EXPECT_EQ(FileTimeFromUnix(946684800), 125911584000000000ULL);
  // 123456789 ns keeps 1234567 ticks and drops the last 89 ns, so converting back gives 123456700.
  EXPECT_EQ(FileTimeFromTimespec(timespec{946684800, 123456789}), 125911584001234567ULL);
  timespec back = TimespecFromFileTime(125911584001234567ULL);
  EXPECT_EQ(back.tv_sec, 946684800);
  EXPECT_EQ(back.tv_nsec, 123456700);
  // Before 1970 and before 1601.
  EXPECT_EQ(TimespecFromFileTime(0).tv_sec, -11644473600LL);
  // One second before 1601 comes out as 0.
  EXPECT_EQ(FileTimeFromUnix(-11644473600LL - 1), 0u);
}

class DosTime : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tz = getenv("TZ");
    saved_ = tz ? tz : "";
    // had_ tells an unset TZ from an empty one, so TearDown puts back exactly what was there.
    had_ = tz != nullptr;
    // DOS times carry no zone, so a fixed zone keeps the expected Unix value the same on every
    // machine.
    setenv("TZ", "Asia/Seoul", 1);
    tzset();
  }
  void TearDown() override {
    if (had_) setenv("TZ", saved_.c_str(), 1); else unsetenv("TZ");
    tzset();
  }
  std::string saved_;
  bool had_ = false;
};

TEST_F(DosTime, LocalTimeBothWays) {
  // 2009-06-15 13:45:30 in Seoul (UTC+9) is 04:45:30 UTC.
  uint16_t date = static_cast<uint16_t>(((2009 - 1980) << 9) | (6 << 5) | 15);
  // Seconds are stored halved, so 15 stands for 30; the hour sits from bit 11 and the minute from
  // bit 5.
  uint16_t time = static_cast<uint16_t>((13 << 11) | (45 << 5) | 15);
  auto t = UnixFromDosDateTime(date, time);
  ASSERT_TRUE(t);
  EXPECT_EQ(*t, 1245041130);
  auto packed = DosDateTimeFromUnix(*t);
  ASSERT_TRUE(packed);
  EXPECT_EQ(*packed, (uint32_t{date} << 16) | time);
}

TEST_F(DosTime, OutOfRangeFieldsAreRefused) {
  EXPECT_FALSE(UnixFromDosDateTime(0, 0));                  // day 0, month 0
  EXPECT_FALSE(UnixFromDosDateTime((13 << 5) | 1, 0));      // month 13
  EXPECT_FALSE(UnixFromDosDateTime((1 << 5) | 1, 24 << 11));  // hour 24
  EXPECT_FALSE(DosDateTimeFromUnix(0));                     // 1970 is before DOS time
}

}  // namespace
}  // namespace tomelet
