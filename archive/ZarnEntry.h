#pragma once
// The entries of an open archive and the list that owns them.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Code pages for entry names. The system's own ("ANSI") page reads a name as UTF-8
// when its bytes are valid UTF-8 and as CP949 otherwise; a name whose record carries
// the UTF-8 flag (general-purpose bit 11) is always UTF-8.
inline constexpr uint32_t kZarnCodePageAnsi = 0;
inline constexpr uint32_t kZarnCodePageKorean = 949;
inline constexpr uint32_t kZarnCodePageUtf8 = 65001;

inline constexpr uint16_t kZarnFlagEncrypted = 0x0001;
inline constexpr uint16_t kZarnFlagDataDescriptor = 0x0008;
inline constexpr uint16_t kZarnFlagUtf8 = 0x0800;

inline constexpr uint32_t kZarnAttrReadOnly = 0x01;
inline constexpr uint32_t kZarnAttrHidden = 0x02;
inline constexpr uint32_t kZarnAttrFolder = 0x10;
inline constexpr uint32_t kZarnAttrArchive = 0x20;

// nMethodClass values.
inline constexpr int kZarnMethodStored = 0;
inline constexpr int kZarnMethodDeflated = 1;
inline constexpr int kZarnMethodBzip2 = 2;
inline constexpr int kZarnMethodOther = 153;

struct SZarnEntry {
  std::string pName;          // stored name, "/" replaced by "\", trailing CRs removed
  std::u16string pWideName;   // pName decoded (see the code pages above)
  int64_t nTime = 0;          // time_t of the record's DOS time read as local time; -1 when invalid
  int64_t nCompressedSize = 0;  // without the 12-byte encryption header once the local header was read
  int64_t nUncompressedSize = 0;
  bool bEncrypted = false;
  uint32_t nAttributes = 0;   // kZarnAttr* bits
  uint32_t nCrc32 = 0;
  int nMethodClass = 0;
  int64_t nLocalHeaderOffset = 0;
  int64_t nDataOffset = 0;    // 0 until the local header has been read
  uint8_t encryptionHeader[12] = {};
  std::vector<uint8_t> pExtra;
  int nExtraLength = 0;
  uint16_t nFlags = 0;
  uint16_t nDosTime = 0;      // from the local header
  uint16_t nDosDate = 0;
  // Made from a local header (scan mode): with a data descriptor its sizes and CRC
  // are not known.
  bool bFromLocalHeader = false;

  // False for an empty name (also one that is empty once cut at a NUL byte or
  // stripped of its trailing CRs). The UTF-8 flag is taken from nFlags.
  bool SetName(std::string_view name, uint32_t codePage);
  bool IsFolder() const { return (nAttributes & kZarnAttrFolder) != 0; }
};

// Decodes a stored name; never fails (undecodable bytes become U+FFFD).
std::u16string ZarnCodePageToWide(std::string_view bytes, uint32_t codePage, bool utf8Flag);

// DOS time in the low 16 bits, DOS date in the high 16 bits, read as local time; fields
// out of range are normalised as mktime does (day 0 is the last day of the month
// before). -1 when the time cannot be represented.
int64_t ZarnDosTimeToTime(uint32_t dosDateTime);

// The list owns its entries; pointers into it stay valid until Destroy.
struct SZarnEntryList {
  // Beyond these a hostile directory could exhaust memory; a ZIP without ZIP64 records
  // holds at most 65535 entries, and real names and extra fields are short.
  static constexpr int kMaxEntries = 65535;
  static constexpr size_t kMaxKeptBytes = size_t{64} << 20;

  std::vector<std::unique_ptr<SZarnEntry>> pEntries;
  int nCapacity = 0;
  int nCount = 0;
  int nFiles = 0;
  int nFolders = 0;
  size_t nKeptBytes = 0;

  // Appends and counts the entry as a file or a folder; returns the stored pointer, or
  // null when a limit above is reached (the entry is then dropped).
  SZarnEntry* Push(std::unique_ptr<SZarnEntry> entry);
  // First index whose pName equals name without regard to ASCII case, or -1.
  int FindByName(std::string_view name) const;
  // The same against pWideName.
  int FindByWideName(std::u16string_view name) const;
  SZarnEntry* At(int index) const {
    return index >= 0 && index < nCount ? pEntries[static_cast<size_t>(index)].get() : nullptr;
  }
  void Destroy();
};
