#pragma once
// Windows-style times: FILETIME counts 100-ns intervals since 1601-01-01 UTC;
// DOS date/time packs a local time into two 16-bit words with 2-second steps.

#include <cstdint>
#include <ctime>
#include <optional>

namespace tomelet {

// 100-ns ticks between 1601-01-01 and 1970-01-01.
inline constexpr uint64_t kFileTimeUnixEpoch = 116444736000000000ULL;

struct FileTimes {
  uint64_t creation = 0;
  uint64_t lastAccess = 0;
  uint64_t lastWrite = 0;
};

// Times before 1601 clamp to 0.
uint64_t FileTimeFromTimespec(const timespec& ts);
uint64_t FileTimeFromUnix(time_t seconds);
timespec TimespecFromFileTime(uint64_t fileTime);
// The current time as a FILETIME.
uint64_t FileTimeNow();

// DOS date (bits 15-9 year-1980, 8-5 month, 4-0 day) and time (15-11 hour,
// 10-5 minute, 4-0 seconds/2), read as local time. Empty when a field is out of range.
std::optional<time_t> UnixFromDosDateTime(uint16_t dosDate, uint16_t dosTime);
// Local time of t; years outside 1980..2107 give empty.
std::optional<uint32_t> DosDateTimeFromUnix(time_t t);  // date << 16 | time

}  // namespace tomelet
