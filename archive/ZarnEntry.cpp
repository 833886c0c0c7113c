/*
 * Converts stored entry names to UTF-16, turns packed DOS date-time values into time_t, and keeps
 * the list that owns every entry, with its counts, a byte budget and case-insensitive lookup.
 * SetName reads the UTF-8 bit from nFlags, so nFlags must be set before it is called. Push checks
 * the entry and byte limits before it takes ownership.
 */
#include "archive/ZarnEntry.h"

#include <ctime>

#include "platform/Text.h"

std::u16string ZarnCodePageToWide(std::string_view bytes, uint32_t codePage, bool utf8Flag) {
  // The UTF-8 flag outranks the code page; every page other than UTF-8 and Korean, including
  // kZarnCodePageAnsi, goes through AnsiToUtf16.
  if (utf8Flag || codePage == kZarnCodePageUtf8) return tomelet::Utf8ToUtf16(bytes);
  if (codePage == kZarnCodePageKorean) return tomelet::Cp949ToUtf16(bytes);
  return tomelet::AnsiToUtf16(bytes);
}

bool SZarnEntry::SetName(std::string_view name, uint32_t codePage) {
  // The stored name is a C string: a NUL byte ends it.
  name = name.substr(0, name.find('\0'));
  while (!name.empty() && name.back() == '\r') name.remove_suffix(1);
  if (name.empty()) return false;
  pName.assign(name);
  for (char& c : pName)
    if (c == '/') c = '\\';
  // Decoding uses the cleaned name, so "a/b\r" gives both pName and pWideName as "a\b".
  pWideName = ZarnCodePageToWide(pName, codePage, (nFlags & kZarnFlagUtf8) != 0);
  return true;
}

int64_t ZarnDosTimeToTime(uint32_t v) {
  struct tm tm {};
  // DOS seconds are kept in 2-second units in 5 bits, so values run from 0 to 62.
  tm.tm_sec = static_cast<int>(v & 0x1F) * 2;
  int minutes = static_cast<int>((v >> 5) & 0x3F);
  // Six bits allow up to 63 minutes; values above 59 are clamped rather than carried into the
  // hour.
  tm.tm_min = minutes > 59 ? 59 : minutes;
  tm.tm_hour = static_cast<int>((v >> 11) & 0x1F);
  tm.tm_mday = static_cast<int>((v >> 16) & 0x1F);
  // DOS months are 1-based; a stored 0 becomes -1, which mktime normalises into the year before.
  tm.tm_mon = static_cast<int>((v >> 21) & 0x0F) - 1;
  // DOS years count from 1980 and tm_year from 1900, so v = 0x00210000 (day 1, month 1, year 0)
  // gives 1980-01-01 00:00:00.
  tm.tm_year = static_cast<int>(v >> 25) + 80;
  // -1 lets mktime decide whether daylight saving applies on that date.
  tm.tm_isdst = -1;
  return static_cast<int64_t>(mktime(&tm));
}

SZarnEntry* SZarnEntryList::Push(std::unique_ptr<SZarnEntry> entry) {
  // Each UTF-16 unit counts as two bytes against the budget.
  size_t bytes = entry->pName.size() + 2 * entry->pWideName.size() + entry->pExtra.size();
  // The limit is tested as a subtraction so that a huge entry cannot overflow the sum; nKeptBytes
  // never exceeds kMaxKeptBytes, so the subtraction cannot wrap.
  if (nCount >= kMaxEntries || bytes > kMaxKeptBytes - nKeptBytes) return nullptr;
  if (pEntries.empty()) pEntries.reserve(1024);
  // Read before the move, after which entry is null.
  bool folder = entry->IsFolder();
  pEntries.push_back(std::move(entry));
  nCapacity = static_cast<int>(pEntries.capacity());
  nKeptBytes += bytes;
  ++nCount;
  if (folder)
    ++nFolders;
  else
    ++nFiles;
  return pEntries.back().get();
}

namespace {

// Stored names are compared byte by byte, folding ASCII letters only.
bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (tomelet::AsciiLower(static_cast<unsigned char>(a[i])) != tomelet::AsciiLower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

}  // namespace

int SZarnEntryList::FindByName(std::string_view name) const {
  // A linear scan; with duplicate names the earliest entry wins.
  for (int i = 0; i < nCount; ++i)
    if (EqualsIgnoreCase(pEntries[static_cast<size_t>(i)]->pName, name)) return i;
  return -1;
}

int SZarnEntryList::FindByWideName(std::u16string_view name) const {
  for (int i = 0; i < nCount; ++i)
    if (tomelet::EqualsIgnoreAsciiCase(pEntries[static_cast<size_t>(i)]->pWideName, name)) return i;
  return -1;
}

void SZarnEntryList::Destroy() {
  pEntries.clear();
  // Releases the memory too, so every pointer returned by Push or At is dangling afterwards.
  pEntries.shrink_to_fit();
  nCapacity = nCount = nFiles = nFolders = 0;
  nKeptBytes = 0;
}
