#pragma once
// The object through which the rest of the system opens an archive. It recognises
// thirteen kinds of archive from the first bytes and the extension; only ZIP opens,
// through a CZarnUnZip that it owns. A ZIP whose directory could be read only in part
// still opens when at least one entry was read, with bPartial set.
//
// The entry list (pExtractor->GetEntryList()) and the entries stay valid until Close,
// the next Open or destruction.

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "archive/ZarnExtractor.h"
#include "archive/ZarnIO.h"

enum ZarnArchiveKind : int {
  ZarnKindUnknown = 0,
  ZarnKindZip = 1,
  ZarnKindAlz = 2,
  ZarnKindLzh = 3,
  ZarnKindRar = 4,
  ZarnKind7z = 5,
  ZarnKindTar = 6,
  ZarnKindCab = 7,
  ZarnKindIso = 8,
  ZarnKindSplit = 9,
  ZarnKindZbk = 10,
  ZarnKindGzip = 11,
  ZarnKindBzip2 = 12,
  ZarnKindNsis = 13,
};

class CZarnArchive {
 public:
  CZarnArchive();
  ~CZarnArchive();
  CZarnArchive(const CZarnArchive&) = delete;
  CZarnArchive& operator=(const CZarnArchive&) = delete;

  // True when the archive is a ZIP that opened (perhaps in part). On false nLastError
  // holds the ZIP reader's code when it failed; a refused kind stays in nKind.
  bool Open(const char16_t* path);
  // Keeps bEncrypted, nLastError and nSize.
  void Close();
  // extension: the path from its last "." on, or null.
  ZarnArchiveKind Identify(const char16_t* extension);
  // Tests the signatures at the start of p; a signature longer than p does not match.
  static ZarnArchiveKind MatchSignature(std::span<const uint8_t> p);
  ZarnArchiveKind ScanExecutable();

  CZarnBuffFileIO signatureFile;               // open only during Open
  std::unique_ptr<IZarnExtractor> pExtractor;  // a CZarnUnZip while a ZIP is open
  std::u16string pPath;                        // empty while closed
  bool bPartial = false;
  bool bEncrypted = false;
  int64_t nSize = -1;
  int nKind = ZarnKindUnknown;
  int nLastError = 0;
  uint32_t nCodePage = kZarnCodePageAnsi;
};
