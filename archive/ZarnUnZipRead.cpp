// Directory reading of CZarnUnZip: the start and end-record searches, the two reading
// modes and the records they read.

#include <algorithm>
#include <cstring>
#include <vector>

#include "archive/ZarnBytes.h"
#include "archive/ZarnFormat.h"
#include "archive/ZarnUnZip.h"
#include "platform/Path.h"

using tomelet::ZarnByteCursor;

namespace {

// Start search window; a self-extractor's stub is smaller than this.
constexpr uint32_t kStartSearchBytes = 204800;
// The end record lies within the last 64 KiB (its comment is at most 65535 bytes).
constexpr int64_t kEndSearchBytes = 65535;
// Each pass of the end search moves the window start this many bytes further back from the end of
// the file.
constexpr uint32_t kEndWindowStep = 1024;
// The window is four bytes longer than the step so that consecutive windows share four bytes.
// Example: in a 100000-byte file the first read covers 98972 to 99999 and the second covers 97948
// to 98975.
constexpr uint32_t kEndWindowBytes = kEndWindowStep + 4;
// A longer local name fails with ZarnErrBadName before any name bytes are read, so the 260-byte
// stack buffer in ReadLocalHeader cannot overflow.
constexpr uint32_t kMaxLocalNameBytes = 259;

}  // namespace

// Holds the fixed fields of a local header or a central record. Local leaves commentLength,
// externalAttributes and localHeaderOffset at zero.
struct CZarnUnZip::Record {
  uint16_t flags = 0;
  uint16_t method = 0;
  uint16_t dosTime = 0;
  uint16_t dosDate = 0;
  uint32_t crc = 0;
  uint32_t compressedSize = 0;
  uint32_t uncompressedSize = 0;
  uint16_t nameLength = 0;
  uint16_t extraLength = 0;
  uint16_t commentLength = 0;
  uint32_t externalAttributes = 0;
  uint32_t localHeaderOffset = 0;

  // The 26 bytes after a local header's signature.
  static Record Local(std::span<const uint8_t> fixed) {
    ZarnByteCursor c(fixed);
    Record r;
    c.Skip(2);  // version needed
    r.ReadCommon(c);
    return r;
  }
  // The 42 bytes after a central record's signature.
  static Record Central(std::span<const uint8_t> fixed) {
    ZarnByteCursor c(fixed);
    Record r;
    c.Skip(4);  // versions made by and needed
    r.ReadCommon(c);
    r.commentLength = c.U16();
    c.Skip(4);  // disk number, internal attributes
    r.externalAttributes = c.U32();
    r.localHeaderOffset = c.U32();
    return r;
  }

 private:
  // Local headers and central records hold these fields in the same order, so each factory first
  // skips its own version fields and then shares this read.
  void ReadCommon(ZarnByteCursor& c) {
    flags = c.U16();
    method = c.U16();
    dosTime = c.U16();
    dosDate = c.U16();
    crc = c.U32();
    compressedSize = c.U32();
    uncompressedSize = c.U32();
    nameLength = c.U16();
    extraLength = c.U16();
  }
};

CZarnUnZip::CZarnUnZip() = default;

CZarnUnZip::~CZarnUnZip() { Close(); }

// A null path becomes an empty path, which OpenPath rejects without touching the disk.
bool CZarnUnZip::Open(const char16_t* path) {
  return OpenPath(path ? tomelet::PathFromUtf16(path) : std::filesystem::path());
}

bool CZarnUnZip::Open(const char* path) { return OpenPath(path ? std::filesystem::path(path) : std::filesystem::path()); }

bool CZarnUnZip::OpenPath(const std::filesystem::path& path) {
  // Opening resets everything from a previous archive. Because Close also clears pEventSink and
  // szPassword, any sink or password must be set after Open, not before.
  Close();
  pFile = std::make_unique<CZarnBuffFileIO>();
  if (path.empty() || !pFile->OpenRead(path)) {
    pFile.reset();
    return false;
  }
  archivePath = path;
  if (!FindZipStart()) return false;
  // FindZipStart leaves the file position inside its search window, so the position goes back to 0
  // before ReadDirectory.
  pFile->Seek(0, 0);
  return ReadDirectory();
}

// Every member returns to its empty value here, which is what lets the destructor and OpenPath
// share this one path.
void CZarnUnZip::Close() {
  pFile.reset();
  archivePath.clear();
  pSelected = nullptr;
  entryMap.clear();
  claimedSpans.clear();
  entryList.Destroy();
  nLastError = ZarnErrNone;
  bHasEncrypted = false;
  nCentralOffset = 0;
  nZipStart = 0;
  pEventSink = nullptr;
  szPassword.clear();
}

// This returns false only for files under 4 bytes or a failed read. When no local signature is
// found, nZipStart stays 0 and the result is still true. Example: a self-extractor with a
// 40000-byte stub gives nZipStart = 40000.
bool CZarnUnZip::FindZipStart() {
  nZipStart = 0;
  int64_t size = pFile->GetSize();
  if (size < 4) return false;
  uint32_t count = static_cast<uint32_t>(std::min<int64_t>(size, kStartSearchBytes));
  std::vector<uint8_t> window(count);
  pFile->Seek(0, 0);
  if (!pFile->Read(window.data(), count)) return false;
  if (tomelet::ZarnBytesAt(window, 0, kZarnLocalMagic)) return true;
  // The loop stops six bytes short of the window end, so a signature in the final bytes is not
  // taken.
  for (uint32_t i = 0; i + 5 < count; ++i) {
    if (tomelet::ZarnBytesAt(window, i, kZarnLocalMagic)) {
      nZipStart = i;
      break;
    }
  }
  return true;
}

bool CZarnUnZip::FindEndRecord() {
  int64_t size = pFile->GetSize();
  int64_t maxBack = std::min(kEndSearchBytes, size);
  int64_t found = 0;
  uint8_t window[kEndWindowBytes];
  // Windows overlap by 4 bytes so that a signature across a step is still seen; the
  // candidate nearest the end wins.
  for (int64_t back = 4; back < maxBack && found == 0;) {
    // When the file is smaller than a step, the first pass clamps back to the file size and reads
    // the whole file from offset 0. Example: a 500-byte file gives readPos 0 and readSize 500.
    back = std::min(back + kEndWindowStep, maxBack);
    int64_t readPos = size - back;
    uint32_t readSize = static_cast<uint32_t>(std::min<int64_t>(kEndWindowBytes, size - readPos));
    if (pFile->Seek(readPos, 0) != readPos || !pFile->Read(window, readSize)) break;
    std::span<const uint8_t> bytes(window, readSize);
    // Offsets are scanned from high to low, so the first hit is the candidate nearest the end of
    // the file.
    for (int64_t off = static_cast<int64_t>(readSize) - 4; off >= 0; --off) {
      if (tomelet::ZarnBytesAt(bytes, static_cast<size_t>(off), kZarnEndMagic)) {
        found = readPos + off;
        break;
      }
    }
  }
  // This leaves the file positioned on the signature so that the caller's ReadSignature reads it.
  // When nothing is found the position is 0.
  pFile->Seek(found, 0);
  return found != 0;  // a record at offset 0 counts as none
}

// A short read at end of file returns kZarnSigEndOfFile. Any other failed read returns 0 and sets
// ZarnErrSignatureRead, so callers treat 0 as a read failure.
uint32_t CZarnUnZip::ReadSignature() {
  uint8_t b[4];
  if (!pFile->Read(b, 4)) {
    if (pFile->IsEOF()) return kZarnSigEndOfFile;
    nLastError = ZarnErrSignatureRead;
    return 0;
  }
  return ZarnByteCursor(b).U32();
}

bool CZarnUnZip::ReadDirectory() {
  // Directory mode is used only when the archive starts at offset 0 and its end record is found
  // and read. Every other case falls through to the sequential scan below.
  if (nZipStart == 0 && FindEndRecord() && ReadSignature() == kZarnSigEnd && ReadEndRecord()) {
    pFile->Seek(0, 0);
    // Even with a valid end record, a file that does not begin with a local header is not
    // accepted.
    if (ReadSignature() != kZarnSigLocal) {
      nLastError = ZarnErrNotZip;
      return false;
    }
    // No entry's data may run into the directory that lists it.
    claimedSpans[nCentralOffset] = {std::max<int64_t>(pFile->GetSize(), nCentralOffset + 1), nullptr};
    pFile->Seek(nCentralOffset, 0);
    int records = 0;
    uint32_t sig;
    while ((sig = ReadSignature()) == kZarnSigCentral) {
      ReadCentralRecord(false);
      // The count only chooses the error code below.
      ++records;
    }
    if (sig == kZarnSigEnd) return true;
    // The directory did not end in its end record: say so rather than fail silently.
    if (nLastError == ZarnErrNone) nLastError = records > 0 ? ZarnErrBrokenDirectory : ZarnErrNotZip;
    return false;
  }

  // Scan mode: local headers make entries, central records only add attributes to entries already
  // made, and end records are just consumed.
  pFile->Seek(nZipStart, 0);
  bool localSeen = false;
  for (;;) {
    uint8_t b[4];
    if (!pFile->Read(b, 4)) {
      if (pFile->IsEOF()) return true;
      nLastError = localSeen ? ZarnErrBrokenDirectory : ZarnErrNotZip;
      return false;
    }
    uint32_t sig = ZarnByteCursor(b).U32();
    bool ok;
    // A signature equal to the value ReadSignature uses for end of file also ends the scan with
    // success.
    if (sig == kZarnSigEndOfFile) return true;
    if (sig == 0) {
      nLastError = localSeen ? ZarnErrBrokenDirectory : ZarnErrNotZip;
      return false;
    }
    if (sig == kZarnSigLocal) {
      ok = ReadLocalHeader(nullptr);
      localSeen = true;
    } else if (sig == kZarnSigCentral) {
      ok = ReadCentralRecord(true);
    } else if (sig == kZarnSigEnd) {
      ok = ReadEndRecord();
    } else {
      // Before any local header an unknown signature means the file is not a zip. After one, false
      // is returned with nLastError left as it was.
      if (!localSeen) nLastError = ZarnErrNotZip;
      return false;
    }
    if (!ok) return false;
    // Each reader leaves the position after its record, so reaching end of file there ends the
    // scan cleanly.
    if (pFile->IsEOF()) return true;
  }
}

// The 18 bytes after the signature are read, but only the directory offset is kept. The comment is
// read and dropped so that the scan continues right after this record.
bool CZarnUnZip::ReadEndRecord() {
  uint8_t fixed[18];
  if (!pFile->Read(fixed, sizeof fixed)) {
    nLastError = ZarnErrEndRecordRead;
    return false;
  }
  ZarnByteCursor c(fixed);
  c.Skip(12);  // disk numbers, record counts, directory size
  uint32_t centralOffset = c.U32();
  uint16_t commentLength = c.U16();
  if (commentLength != 0) {
    std::vector<uint8_t> comment(commentLength);
    if (!pFile->Read(comment.data(), commentLength)) {
      nLastError = ZarnErrEndRecordRead;
      return false;
    }
  }
  // The offset is stored only after the whole record, comment included, has been read.
  nCentralOffset = centralOffset;
  return true;
}

// With entry null this makes a new entry from the header. With an entry given it fills in that
// entry's DOS time, data offset and encryption header. In both cases the caller must have just
// read the 4-byte signature.
bool CZarnUnZip::ReadLocalHeader(SZarnEntry* entry) {
  int64_t headerOffset = pFile->Tell() - 4;
  uint8_t fixed[26];
  if (!pFile->Read(fixed, sizeof fixed)) {
    nLastError = ZarnErrLocalHeaderRead;
    return false;
  }
  Record r = Record::Local(fixed);
  if (entry) {
    entry->nDosTime = r.dosTime;
    entry->nDosDate = r.dosDate;
  }
  if (r.nameLength > kMaxLocalNameBytes) {
    nLastError = ZarnErrBadName;
    return false;
  }
  char name[kMaxLocalNameBytes + 1];
  if (!pFile->Read(name, r.nameLength)) {
    nLastError = ZarnErrLocalNameRead;
    return false;
  }
  std::vector<uint8_t> extra(r.extraLength);
  if (r.extraLength != 0 && !pFile->Read(extra.data(), r.extraLength)) {
    nLastError = ZarnErrLocalExtraRead;
    return false;
  }
  bool encrypted = (r.flags & kZarnFlagEncrypted) != 0;
  uint8_t cryptHeader[12] = {};
  // A short read here shows later, when the data read of the extraction fails.
  if (encrypted) pFile->Read(cryptHeader, sizeof cryptHeader);
  int64_t dataOffset = pFile->Tell();
  // The end of the data is computed from the header start: 30 is the signature plus the 26 fixed
  // bytes. Example: at offset 0 with a 10-byte name, no extra field and 1000 compressed bytes, the
  // seek goes to 1040. The 12-byte encryption header is already inside compressedSize.
  pFile->Seek(headerOffset + 30 + r.nameLength + r.extraLength + static_cast<int64_t>(r.compressedSize), 0);

  if (entry) {
    entry->nDataOffset = dataOffset;
    if (encrypted) {
      std::memcpy(entry->encryptionHeader, cryptHeader, sizeof cryptHeader);
      // The stored compressed size includes the 12-byte encryption header that dataOffset already
      // skips, so it is reduced by 12 and clamped at zero.
      entry->nCompressedSize = std::max<int64_t>(0, entry->nCompressedSize - 12);
    }
    return true;
  }
  // The entry is keyed by its header offset, the same key central records look up in scan mode.
  SZarnEntry* made = MakeEntry(r, headerOffset, dataOffset, std::string_view(name, r.nameLength), extra);
  if (!made) return false;
  made->nDosTime = r.dosTime;
  made->nDosDate = r.dosDate;
  made->bFromLocalHeader = true;
  if (encrypted) {
    std::memcpy(made->encryptionHeader, cryptHeader, sizeof cryptHeader);
    made->nCompressedSize = std::max<int64_t>(0, made->nCompressedSize - 12);
  }
  return true;
}

// In directory mode each record makes an entry with data offset 0. In scan mode a record only adds
// attributes to the entry made from the local header at its offset, and offset 0 is never looked
// up.
bool CZarnUnZip::ReadCentralRecord(bool scanMode) {
  uint8_t fixed[42];
  if (!pFile->Read(fixed, sizeof fixed)) {
    nLastError = ZarnErrCentralRead;
    return false;
  }
  Record r = Record::Central(fixed);
  std::string name(r.nameLength, '\0');
  std::vector<uint8_t> extra(r.extraLength);
  std::vector<uint8_t> comment(r.commentLength);
  // All variable parts are read even when they are unused, so the position ends at the next
  // signature.
  if ((r.nameLength != 0 && !pFile->Read(name.data(), r.nameLength)) ||
      (r.extraLength != 0 && !pFile->Read(extra.data(), r.extraLength)) ||
      (r.commentLength != 0 && !pFile->Read(comment.data(), r.commentLength))) {
    nLastError = ZarnErrCentralRead;
    return false;
  }

  SZarnEntry* entry = nullptr;
  if (!scanMode) {
    entry = MakeEntry(r, r.localHeaderOffset, 0, name, extra);
  } else if (r.localHeaderOffset != 0) {
    auto it = entryMap.find(r.localHeaderOffset);
    if (it != entryMap.end()) entry = it->second;
  }
  if (entry)
    entry->nAttributes |= r.externalAttributes & (kZarnAttrReadOnly | kZarnAttrHidden | kZarnAttrFolder | kZarnAttrArchive);
  // A record that made no entry (bad name) leaves its code and the reading goes on.
  return true;
}

SZarnEntry* CZarnUnZip::MakeEntry(const Record& r, int64_t key, int64_t dataOffset, std::string_view name,
                                  std::span<const uint8_t> extra) {
  auto entry = std::make_unique<SZarnEntry>();
  entry->nLocalHeaderOffset = key;
  entry->nDataOffset = dataOffset;
  entry->nCompressedSize = r.compressedSize;
  entry->nUncompressedSize = r.uncompressedSize;
  entry->nCrc32 = r.crc;
  // The time goes in the low 16 bits and the date in the high 16 bits.
  entry->nTime = ZarnDosTimeToTime(static_cast<uint32_t>(r.dosTime) | static_cast<uint32_t>(r.dosDate) << 16);
  entry->nMethodClass = ZarnMethodClass(r.method);
  entry->nFlags = r.flags;
  // The name is cut at its first NUL. With no NUL, find returns npos and the whole name is kept.
  name = name.substr(0, name.find('\0'));
  if (!name.empty() && (name.back() == '\\' || name.back() == '/')) entry->nAttributes = kZarnAttrFolder;
  if (r.flags & kZarnFlagEncrypted) {
    entry->bEncrypted = true;
    // bHasEncrypted is set before the name check, so it stays set even if this entry is then
    // rejected.
    bHasEncrypted = true;
  }
  if (!entry->SetName(name, nCodePage)) {
    nLastError = ZarnErrBadName;
    return nullptr;
  }
  if (!extra.empty()) {
    entry->pExtra.assign(extra.begin(), extra.end());
    entry->nExtraLength = static_cast<int>(extra.size());
  }
  SZarnEntry* kept = entryList.Push(std::move(entry));
  if (!kept) return nullptr;  // over the list's limits: dropped, as when memory runs out
  // A duplicate key replaces the map slot, so the later entry is the one found by key while both
  // stay in the list.
  entryMap[key] = kept;
  return kept;
}
