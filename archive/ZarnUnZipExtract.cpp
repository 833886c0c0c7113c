// Extraction half of CZarnUnZip: selection, stored and deflated data with CRC-32
// checking, traditional PKWARE decryption, and the folder helper.

#include <algorithm>
#include <cstring>
#include <iterator>
#include <system_error>
#include <zlib.h>

#include "archive/ZarnFormat.h"
#include "archive/ZarnUnZip.h"
#include "platform/Path.h"

namespace {

constexpr uint32_t kStoredChunk = 8192;
constexpr uint32_t kInflateChunk = 4096;
constexpr size_t kMaxPasswordBytes = 511;

// A folder text that climbs out of where it points is refused outright.
bool HasParentPart(std::u16string_view folder) {
  if (folder.find(u"../") != std::u16string_view::npos || folder.find(u"..\\") != std::u16string_view::npos)
    return true;
  size_t start = 0;
  while (start <= folder.size()) {
    size_t end = folder.find_first_of(u"\\/", start);
    if (end == std::u16string_view::npos) end = folder.size();
    if (folder.substr(start, end - start) == u"..") return true;
    start = end + 1;
  }
  return false;
}

// Runs one question to the event sink; true when it asked to cancel.
template <typename Ask>
bool Cancelled(Ask ask) {
  bool cancel = false;
  ask(&cancel);
  return cancel;
}

}  // namespace

bool CZarnUnZip::SelectEntry(const char16_t* name) {
  if (!name) return false;
  int index = entryList.FindByWideName(name);
  if (index < 0) return false;
  pSelected = entryList.At(index);
  return true;
}

bool CZarnUnZip::SelectEntry(const char* name) {
  if (!name) return false;
  int index = entryList.FindByName(name);
  if (index < 0) return false;
  pSelected = entryList.At(index);
  return true;
}

bool CZarnUnZip::SelectEntry(int index) {
  pSelected = entryList.At(index);
  return pSelected != nullptr;
}

void CZarnUnZip::SetPassword(const char* password) {
  szPassword.clear();
  if (password) szPassword.assign(password, strnlen(password, kMaxPasswordBytes));
}

bool CZarnUnZip::SetEventSink(IZarnEvent* sink) {
  pEventSink = sink;
  return true;
}

bool CZarnUnZip::ExtractToFolder(const char16_t* folder, const char16_t* name) {
  if (!pSelected || !folder) return false;
  if (HasParentPart(folder)) return false;
  std::u16string_view entryName = name ? std::u16string_view(name) : std::u16string_view(pSelected->pWideName);
  std::optional<std::filesystem::path> path = tomelet::ConfinedPath(tomelet::PathFromUtf16(folder), entryName);
  if (!path) {
    nLastError = ZarnErrCreateFile;
    return false;
  }
  return ExtractToPath(*path);
}

bool CZarnUnZip::ExtractToFile(const char16_t* path) {
  if (!pSelected || !path) return false;
  return ExtractToPath(tomelet::PathFromUtf16(path));
}

bool CZarnUnZip::ExtractToPath(const std::filesystem::path& path) {
  if (!pSelected) return false;
  if (pSelected->IsFolder()) {
    std::string folder = path.native();
    if (folder.empty() || folder.back() != '/') folder.push_back('/');
    return ZarnMakeDirectories(folder);
  }
  // The password is checked before the output file exists.
  if (!LocateData(pSelected) || !ClaimSpan(pSelected) || !CheckPassword(pSelected)) return false;
  // Opening the output truncates it: it must not be the archive being read.
  std::error_code ec;
  if (std::filesystem::equivalent(path, archivePath, ec)) {
    nLastError = ZarnErrCreateFile;
    return false;
  }
  CZarnBuffFileIO out;
  if (!out.OpenWrite(path)) {
    ZarnMakeDirectories(path);
    if (!out.OpenWrite(path)) {
      nLastError = ZarnErrCreateFile;
      return false;
    }
  }
  bool result = ExtractSelected(&out);
  // close() can be the first to report that the data did not reach the disk.
  if (!out.Close() && result) {
    nLastError = ZarnErrWrite;
    result = false;
  }
  return result;
}

bool CZarnUnZip::ExtractToIO(IZarnIO* out) {
  if (!pSelected || !out) return false;
  // An empty entry, or one of 2 GiB or more, does not go into a stream.
  auto size = static_cast<int32_t>(static_cast<uint32_t>(pSelected->nUncompressedSize));
  if (size <= 0) return false;
  if (!LocateData(pSelected) || !ClaimSpan(pSelected) || !CheckPassword(pSelected)) return false;
  if (!out->Reserve(static_cast<uint32_t>(size))) return false;
  out->Seek(0, 0);
  return ExtractSelected(out);
}

bool CZarnUnZip::ExtractOne(const char16_t* folder) {
  bool ok = ExtractToFolder(folder, nullptr);
  if (!ok && pEventSink) pEventSink->OnError(nLastError, pSelected->pWideName.c_str(), 0);
  if (pEventSink && Cancelled([&](bool* c) { pEventSink->QueryCancel(c); })) {
    nLastError = ZarnErrCancelled;
    return false;
  }
  return true;
}

bool CZarnUnZip::ExtractAll(const char16_t* folder) {
  for (int i = 0; i < entryList.nCount; ++i) {
    SelectEntry(i);
    if (!ExtractOne(folder)) return false;
  }
  return true;
}

bool CZarnUnZip::ExtractEntries(const int* indices, uint32_t count, const char16_t* folder) {
  if (count != 0 && !indices) return false;
  for (uint32_t i = 0; i < count; ++i) {
    if (!SelectEntry(indices[i])) {
      nLastError = ZarnErrBadIndex;
      return false;
    }
    if (!ExtractOne(folder)) return false;
  }
  return true;
}

bool CZarnUnZip::LocateData(SZarnEntry* entry) {
  if (entry->nDataOffset != 0) return true;
  if (!pFile) return false;
  pFile->Seek(entry->nLocalHeaderOffset, 0);
  uint8_t b[4];
  if (!pFile->Read(b, 4)) {
    if (!pFile->IsEOF()) nLastError = ZarnErrSignatureRead;
    return false;
  }
  if (std::memcmp(b, kZarnLocalMagic, 4) != 0) return false;
  return ReadLocalHeader(entry);
}

bool CZarnUnZip::ClaimSpan(const SZarnEntry* entry) {
  const int64_t start = entry->nLocalHeaderOffset;
  const int64_t end = std::max(entry->nDataOffset + entry->nCompressedSize, start + 1);
  auto next = claimedSpans.upper_bound(start);
  if (next != claimedSpans.begin()) {
    auto before = std::prev(next);
    if (before->second.owner == entry && before->first == start) return true;  // taken by this entry before
    if (before->second.end > start) {
      nLastError = ZarnErrOverlap;
      return false;
    }
  }
  if (next != claimedSpans.end() && next->first < end) {
    nLastError = ZarnErrOverlap;
    return false;
  }
  claimedSpans[start] = {end, entry};
  return true;
}

bool CZarnUnZip::CheckPassword(SZarnEntry* entry) {
  if (!entry->bEncrypted) return true;
  if (szPassword.empty()) {
    nLastError = ZarnErrNoPassword;
    return false;
  }
  InitKeys(szPassword);
  // Decrypt a copy, so that another password can be tried on the stored header.
  uint8_t header[12];
  std::memcpy(header, entry->encryptionHeader, sizeof header);
  Decrypt(header, sizeof header);
  // With a data descriptor the CRC was not known when the header was made: the writer
  // used the DOS time instead.
  auto check = static_cast<uint8_t>((entry->nFlags & kZarnFlagDataDescriptor) ? entry->nDosTime >> 8 : entry->nCrc32 >> 24);
  if (header[11] != check) {
    nLastError = ZarnErrBadPassword;
    return false;
  }
  return true;
}

bool CZarnUnZip::ExtractSelected(IZarnIO* out) {
  SZarnEntry* entry = pSelected;
  if (!entry || !pFile) return false;
  if (pEventSink && Cancelled([&](bool* c) { pEventSink->OnEntryBegin(entry, c); })) {
    nLastError = ZarnErrCancelled;
    return false;
  }
  pFile->Seek(entry->nDataOffset, 0);
  bool result;
  switch (entry->nMethodClass) {
    case kZarnMethodStored: result = ExtractStored(out, entry); break;
    case kZarnMethodDeflated: result = ExtractDeflated(out, entry); break;
    default:
      nLastError = ZarnErrMethod;
      result = false;
      break;
  }
  if (pEventSink) pEventSink->OnEntryEnd(nLastError);
  // -1 is a DOS time that could not be converted: there is no time to give the file.
  if (result && entry->nTime != 0 && entry->nTime != -1) out->SetFileTime(entry->nTime);
  return result;
}

bool CZarnUnZip::ExtractStored(IZarnIO* out, SZarnEntry* entry) {
  nLastError = ZarnErrNone;
  // Stored data is the file itself, so any other length means a damaged entry; with a
  // data descriptor met in scan mode the length is not known at all. Either way the
  // CRC alone must not let a short or overlong copy pass.
  if (entry->nCompressedSize != entry->nUncompressedSize ||
      (entry->bFromLocalHeader && (entry->nFlags & kZarnFlagDataDescriptor))) {
    nLastError = ZarnErrCrc;
    return false;
  }
  std::vector<uint8_t> buffer(kStoredChunk);
  int64_t remaining = entry->nCompressedSize;
  int64_t done = 0;
  uLong crc = crc32(0, nullptr, 0);
  while (remaining > 0) {
    auto chunk = static_cast<uint32_t>(std::min<int64_t>(kStoredChunk, remaining));
    if (!pFile->Read(buffer.data(), chunk)) {
      nLastError = ZarnErrCrc;
      break;
    }
    if (entry->bEncrypted) Decrypt(buffer.data(), chunk);
    crc = crc32(crc, buffer.data(), chunk);
    if (!out->Write(buffer.data(), chunk)) {
      nLastError = ZarnErrWrite;
      break;
    }
    remaining -= chunk;
    done += chunk;
    if (pEventSink && Cancelled([&](bool* c) { pEventSink->OnProgress(done, c); })) {
      nLastError = ZarnErrCancelled;
      break;
    }
  }
  if (nLastError != ZarnErrNone) return false;
  if (crc != entry->nCrc32) {
    nLastError = ZarnErrCrc;
    return false;
  }
  return true;
}

bool CZarnUnZip::ExtractDeflated(IZarnIO* out, SZarnEntry* entry) {
  z_stream zs{};
  nLastError = ZarnErrNone;
  if (inflateInit2(&zs, -15) != Z_OK) {
    nLastError = ZarnErrInflate;
    return false;
  }
  std::vector<uint8_t> input(kInflateChunk);
  std::vector<uint8_t> output(kInflateChunk);
  int64_t remaining = entry->nCompressedSize;
  int64_t done = 0;
  uLong crc = crc32(0, nullptr, 0);
  for (;;) {
    if (zs.avail_in == 0 && remaining > 0) {
      auto chunk = static_cast<uint32_t>(std::min<int64_t>(kInflateChunk, remaining));
      if (!pFile->Read(input.data(), chunk)) {
        nLastError = ZarnErrDataRead;
        break;
      }
      if (entry->bEncrypted) Decrypt(input.data(), chunk);
      remaining -= chunk;
      zs.next_in = input.data();
      zs.avail_in = chunk;
    }
    zs.next_out = output.data();
    zs.avail_out = kInflateChunk;
    int rc = inflate(&zs, Z_NO_FLUSH);
    uint32_t produced = kInflateChunk - zs.avail_out;
    if (produced > 0) {
      // Output beyond the declared size is a damaged (or hostile) entry: stop before
      // writing it, so the disk never takes more than the archive promised.
      if (produced > entry->nUncompressedSize - done) {
        nLastError = ZarnErrInflate;
        break;
      }
      crc = crc32(crc, output.data(), produced);
      if (!out->Write(output.data(), produced)) {
        nLastError = ZarnErrWrite;
        break;
      }
      done += produced;
    }
    if (pEventSink && Cancelled([&](bool* c) { pEventSink->OnProgress(done, c); })) {
      nLastError = ZarnErrCancelled;
      break;
    }
    if (rc == Z_STREAM_END) break;
    if (rc != Z_OK) {
      nLastError = ZarnErrInflate;
      break;
    }
  }
  inflateEnd(&zs);
  if (nLastError != ZarnErrNone) return false;
  if (crc != entry->nCrc32) {
    nLastError = ZarnErrCrc;
    return false;
  }
  return true;
}

// Traditional PKWARE encryption: three keys driven by the CRC-32 table.
void CZarnUnZip::InitKeys(std::string_view password) {
  cryptKeys[0] = 0x12345678;
  cryptKeys[1] = 0x23456789;
  cryptKeys[2] = 0x34567890;
  for (char c : password) UpdateKeys(static_cast<uint8_t>(c));
}

void CZarnUnZip::UpdateKeys(uint8_t plain) {
  const z_crc_t* table = get_crc_table();
  cryptKeys[0] = table[(cryptKeys[0] ^ plain) & 0xFF] ^ (cryptKeys[0] >> 8);
  cryptKeys[1] = (cryptKeys[1] + (cryptKeys[0] & 0xFF)) * 134775813u + 1;
  cryptKeys[2] = table[(cryptKeys[2] ^ (cryptKeys[1] >> 24)) & 0xFF] ^ (cryptKeys[2] >> 8);
}

uint8_t CZarnUnZip::DecryptByte() const {
  auto temp = static_cast<uint16_t>(cryptKeys[2] | 2);
  return static_cast<uint8_t>((static_cast<uint32_t>(temp) * (temp ^ 1u)) >> 8);
}

void CZarnUnZip::Decrypt(uint8_t* data, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    data[i] ^= DecryptByte();
    UpdateKeys(data[i]);
  }
}

bool ZarnMakeDirectories(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::path parent = path.parent_path();
  if (!parent.empty()) std::filesystem::create_directories(parent, ec);
  return std::filesystem::is_directory(path, ec);
}
