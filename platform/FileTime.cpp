/*
 * Converts between FILETIME ticks, timespec, Unix seconds and packed DOS date and time. The
 * conversions to and from timespec shift by kFileTimeUnixEpoch, and results outside the unsigned
 * range are clamped rather than wrapped.
 */
#include "platform/FileTime.h"

namespace tomelet {

uint64_t FileTimeFromTimespec(const timespec& ts) {
  // Work in signed ticks from 1970 so that times before 1970 are still exact.
  __int128 ticks = static_cast<__int128>(ts.tv_sec) * 10000000 + ts.tv_nsec / 100;
  ticks += kFileTimeUnixEpoch;
  if (ticks < 0) return 0;
  if (ticks > static_cast<__int128>(UINT64_MAX)) return UINT64_MAX;
  return static_cast<uint64_t>(ticks);
}

uint64_t FileTimeFromUnix(time_t seconds) {
  return FileTimeFromTimespec(timespec{seconds, 0});
}

timespec TimespecFromFileTime(uint64_t fileTime) {
  // The unsigned subtraction wraps for times before 1970, so the next line recomputes a negative
  // count.
  int64_t fromEpoch = static_cast<int64_t>(fileTime - kFileTimeUnixEpoch);
  if (fileTime < kFileTimeUnixEpoch) fromEpoch = -static_cast<int64_t>(kFileTimeUnixEpoch - fileTime);
  int64_t sec = fromEpoch / 10000000;
  int64_t rem = fromEpoch % 10000000;
  // Floors toward earlier times: -5 ticks become sec -1 and rem 9999995, which is tv_nsec
  // 999999500.
  if (rem < 0) { rem += 10000000; --sec; }
  return timespec{static_cast<time_t>(sec), static_cast<long>(rem * 100)};
}

uint64_t FileTimeNow() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return FileTimeFromTimespec(ts);
}

std::optional<time_t> UnixFromDosDateTime(uint16_t dosDate, uint16_t dosTime) {
  int day = dosDate & 0x1F;
  int month = (dosDate >> 5) & 0x0F;
  int year = (dosDate >> 9) + 1980;
  // The field holds halves of a second count: field 30 gives 60, which the check below rejects.
  int sec = (dosTime & 0x1F) * 2;
  int minute = (dosTime >> 5) & 0x3F;
  int hour = dosTime >> 11;
  if (day < 1 || month < 1 || month > 12 || hour > 23 || minute > 59 || sec > 59) return std::nullopt;
  struct tm tm {};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = sec;
  // -1 lets mktime choose daylight saving from the local zone.
  tm.tm_isdst = -1;
  time_t t = mktime(&tm);
  if (t == static_cast<time_t>(-1)) return std::nullopt;
  return t;
}

std::optional<uint32_t> DosDateTimeFromUnix(time_t t) {
  struct tm tm;
  if (!localtime_r(&t, &tm)) return std::nullopt;
  int year = tm.tm_year + 1900;
  if (year < 1980 || year > 2107) return std::nullopt;
  uint32_t date = static_cast<uint32_t>(((year - 1980) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
  uint32_t time = static_cast<uint32_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
  return date << 16 | time;
}

}  // namespace tomelet
