/*
 * Works out which kind of archive a file is, and opens it only when it is a ZIP. Open reads the
 * first bytes through signatureFile, which Identify and ScanExecutable share; it is closed again
 * before a CZarnUnZip opens the path itself. Identify tries the signatures at the start first,
 * then an executable stub scan, the tar and iso names, the .001 name, and last a scan of the first
 * kHeadScanBytes bytes.
 */
#include "archive/ZarnArchive.h"

#include <algorithm>
#include <vector>

#include "archive/ZarnBytes.h"
#include "archive/ZarnUnZip.h"
#include "platform/Text.h"

namespace {

// Length of the longest signature, kNsis, and so of each window MatchSignature is given.
constexpr uint32_t kSignatureBytes = 16;
constexpr uint32_t kHeadScanBytes = 1024;
// A self-extractor's stub sits in front of the data; look this far into it.
constexpr uint32_t kExecutableScanBytes = 614400;
constexpr int64_t kIsoDescriptorOffset = 32768;

struct Signature {
  size_t offset;
  std::span<const uint8_t> bytes;
  ZarnArchiveKind kind;
};

constexpr uint8_t kZip[] = {0x50, 0x4B, 0x03, 0x04};
constexpr uint8_t kAlz[] = {0x41, 0x4C, 0x5A, 0x01};
constexpr uint8_t kRar[] = {0x52, 0x61, 0x72, 0x21};
constexpr uint8_t k7z[] = {0x37, 0x7A, 0xBC, 0xAF, 0x27, 0x1C};
constexpr uint8_t kZbk[] = {'Z', 'B', 'K', '0'};
constexpr uint8_t kLzh[] = {0x2D, 0x6C, 0x68};  // "-lh" at offset 2, "-" at offset 6
constexpr uint8_t kDash[] = {0x2D};
constexpr uint8_t kCab[] = {0x4D, 0x53, 0x43, 0x46};
constexpr uint8_t kGzip[] = {0x1F, 0x8B, 0x08};
constexpr uint8_t kBzip2[] = {0x42, 0x5A, 0x68};
constexpr uint8_t kNsis[] = {0xEF, 0xBE, 0xAD, 0xDE, 'N', 'u', 'l', 'l', 's', 'o', 'f', 't', 'I', 'n', 's', 't'};
constexpr uint8_t kIso[] = {0x01, 'C', 'D', '0', '0', '1'};

// Extension tests look at the first four characters only, without regard to case.
bool ExtensionIs(const char16_t* extension, std::u16string_view what) {
  // A path with no dot gives null, which matches nothing; a longer extension such as ".tarx" still
  // counts as ".tar".
  if (!extension) return false;
  std::u16string_view ext(extension);
  return tomelet::EqualsIgnoreAsciiCase(ext.substr(0, 4), what);
}

}  // namespace

CZarnArchive::CZarnArchive() = default;

CZarnArchive::~CZarnArchive() { Close(); }

void CZarnArchive::Close() {
  signatureFile.Close();
  if (pExtractor) {
    pExtractor->Close();
    pExtractor.reset();
  }
  pPath.clear();
  bPartial = false;
  nKind = ZarnKindUnknown;
}

bool CZarnArchive::Open(const char16_t* path) {
  Close();
  if (!path || !signatureFile.OpenRead(path)) return false;
  nSize = signatureFile.GetSize();
  std::u16string_view text(path);
  size_t dot = text.rfind(u'.');
  nKind = Identify(dot == std::u16string_view::npos ? nullptr : path + dot);
  // Closed before the extractor opens the same path on its own; a kind other than ZIP returns
  // false here with nKind still set.
  signatureFile.Close();
  if (nKind != ZarnKindZip) return false;

  auto unzip = std::make_unique<CZarnUnZip>();
  unzip->SetCodePage(nCodePage);
  pExtractor = std::move(unzip);
  if (pExtractor->Open(path)) {
    pPath = path;
    bEncrypted = pExtractor->HasEncryptedEntries();
    return true;
  }
  // The reader failed, but a list with at least one entry still opens as partial, the failure code
  // kept in nLastError.
  nLastError = pExtractor->GetLastError();
  bEncrypted = pExtractor->HasEncryptedEntries();
  if (pExtractor->GetEntryList()->nCount > 0) {
    bPartial = true;
    pPath = path;
    return true;
  }
  // Close resets nKind, so a ZIP that yields no entry leaves ZarnKindUnknown.
  Close();
  return false;
}

ZarnArchiveKind CZarnArchive::MatchSignature(std::span<const uint8_t> p) {
  static const Signature kSignatures[] = {
      {0, kZip, ZarnKindZip},   {0, kAlz, ZarnKindAlz},     {0, kRar, ZarnKindRar},
      {0, k7z, ZarnKind7z},     {0, kZbk, ZarnKindZbk},     {2, kLzh, ZarnKindLzh},
      {0, kCab, ZarnKindCab},   {0, kGzip, ZarnKindGzip},   {0, kBzip2, ZarnKindBzip2},
      {0, kNsis, ZarnKindNsis},
  };
  // The first signature in table order wins; the LZH one also needs a single dash at offset 6, so
  // a span shorter than seven bytes never matches it.
  for (const Signature& s : kSignatures) {
    if (!tomelet::ZarnBytesAt(p, s.offset, s.bytes)) continue;
    if (s.kind == ZarnKindLzh && !tomelet::ZarnBytesAt(p, 6, kDash)) continue;
    return s.kind;
  }
  return ZarnKindUnknown;
}

ZarnArchiveKind CZarnArchive::Identify(const char16_t* extension) {
  uint8_t head[kSignatureBytes];
  if (!signatureFile.Read(head, sizeof head)) return ZarnKindUnknown;
  ZarnArchiveKind kind = MatchSignature(head);
  if (kind != ZarnKindUnknown) {
    // A 7z signature under a .001 name is reported as ZarnKindSplit rather than ZarnKind7z.
    if (kind == ZarnKind7z && ExtensionIs(extension, u".001")) return ZarnKindSplit;
    return kind;
  }
  // A file starting with these two bytes gets no extension tests: ScanExecutable's answer stands.
  if (head[0] == 'M' && head[1] == 'Z') return ScanExecutable();
  if (ExtensionIs(extension, u".tar")) return ZarnKindTar;
  if (ExtensionIs(extension, u".iso")) {
    uint8_t descriptor[kSignatureBytes];
    // Seek must land exactly on the descriptor offset; an iso name without the descriptor bytes
    // falls through to the later tests.
    if (signatureFile.Seek(kIsoDescriptorOffset, 0) == kIsoDescriptorOffset &&
        signatureFile.Read(descriptor, sizeof descriptor) && tomelet::ZarnBytesAt(descriptor, 0, kIso))
      return ZarnKindIso;
  }
  if (ExtensionIs(extension, u".001")) return ZarnKindSplit;

  std::vector<uint8_t> window(kHeadScanBytes);
  signatureFile.Seek(0, 0);
  if (!signatureFile.Read(window.data(), kHeadScanBytes)) return ZarnKindUnknown;
  std::span<const uint8_t> bytes(window);
  // Offsets 0 to 1007 in a 1024-byte window, so each 16-byte subspan lies wholly inside it.
  for (size_t i = 0; i + kSignatureBytes < kHeadScanBytes; ++i) {
    kind = MatchSignature(bytes.subspan(i, kSignatureBytes));
    if (kind != ZarnKindUnknown) return kind;
  }
  return ZarnKindUnknown;
}

ZarnArchiveKind CZarnArchive::ScanExecutable() {
  signatureFile.Seek(0, 0);
  int64_t size = signatureFile.GetSize();
  if (size <= 0) return ZarnKindUnknown;
  // At most kExecutableScanBytes, so a 2000-byte file is read whole, and the count always fits in
  // 32 bits.
  auto count = static_cast<uint32_t>(std::min<int64_t>(size, kExecutableScanBytes));
  std::vector<uint8_t> window(count);
  if (!signatureFile.Read(window.data(), count)) return ZarnKindUnknown;
  std::span<const uint8_t> bytes(window);
  // Offsets below count - 17, so that 16 bytes stand after each one tested.
  for (size_t i = 0; i + 17 < count; ++i) {
    ZarnArchiveKind kind = MatchSignature(bytes.subspan(i, kSignatureBytes));
    if (kind != ZarnKindUnknown) return kind;
  }
  return ZarnKindUnknown;
}
