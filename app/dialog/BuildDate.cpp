/*
 * Turns the build's __DATE__ and __TIME__ texts into a time and shows it as year/month/day.
 * BuildTimeFromTexts reads the month name, day and year, then the clock, and passes them to mktime
 * as local standard time. FormatTimeYmd converts back through localtime_r.
 */
#include "app/dialog/BuildDate.h"

#include <cstdio>
#include <cstring>
#include <ctime>

int MonthFromAbbrev(const char* text) {
  static const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  if (!text) return -1;
  // An unknown month name gives -1.
  for (int i = 0; i < 12; ++i)
    if (std::strncmp(text, kMonths[i], 3) == 0) return i;
  return -1;
}

int64_t BuildTimeFromTexts(const char* date, const char* time) {
  std::tm tm{};
  char word[16] = {};
  int day = 0, year = 0;
  // A date or time text that does not parse leaves those fields at zero.
  if (std::sscanf(date, "%15s %d %d", word, &day, &year) == 3) {
    tm.tm_mon = MonthFromAbbrev(word);
    tm.tm_mday = day;
    tm.tm_year = year - 1900;
  }
  int h = 0, m = 0, s = 0;
  if (std::sscanf(time, "%d:%d:%d", &h, &m, &s) == 3) {
    tm.tm_hour = h;
    tm.tm_min = m;
    tm.tm_sec = s;
  }
  // 0 has mktime treat the fields as standard time.
  tm.tm_isdst = 0;
  return static_cast<int64_t>(std::mktime(&tm));
}

int64_t GetBuildTime() { return BuildTimeFromTexts(__DATE__, __TIME__); }

QString FormatTimeYmd(int64_t time) {
  const std::time_t t = static_cast<std::time_t>(time);
  std::tm tm{};
  // A time localtime_r cannot convert gives an empty text.
  if (!localtime_r(&t, &tm)) return {};
  char buf[128];
  const size_t n = std::strftime(buf, sizeof buf, "%Y/%m/%d", &tm);
  if (n == 0) return {};
  return QString::fromLatin1(buf, qsizetype(n));
}

QString FormatBuildDate() { return FormatTimeYmd(GetBuildTime()); }
