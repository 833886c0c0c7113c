#pragma once
// The ZIP reader and extractor.
//
// Open reads the directory in one of two ways: from the central directory when the
// file starts with a local header and an end record lies in its last 64 KiB
// ("directory mode"), otherwise by walking the local headers from the first one found
// in the first 200 KiB ("scan mode", for self-extractors and archives without a usable
// end record). Open may return false with entries in the list (a directory that broke
// part way); those entries stay usable until Close.
//
// Not supported: ZIP64 records, multi-disk archives, methods other than stored (0) and
// deflate (8; 9 is read as 8). Names are decoded as the code page says (ZarnEntry.h).
//
// Limits against hostile archives: at most SZarnEntryList::kMaxEntries entries; an
// entry never writes more than its declared uncompressed size; every offset and size
// from the archive is checked against the file before it is used; an entry whose bytes
// (local header to the end of its data) overlap those of an entry extracted before, or
// the central directory, is refused (ZarnErrOverlap): that is how one compressed stream
// is made to stand for thousands of entries.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "archive/ZarnExtractor.h"

class CZarnUnZip final : public IZarnExtractor {
 public:
  CZarnUnZip();
  ~CZarnUnZip() override;
  CZarnUnZip(const CZarnUnZip&) = delete;
  CZarnUnZip& operator=(const CZarnUnZip&) = delete;

  bool Open(const char16_t* path) override;
  bool Open(const char* path) override;
  void Close() override;
  bool SelectEntry(const char16_t* name) override;
  bool SelectEntry(const char* name) override;
  bool SelectEntry(int index) override;
  // The name (or, when null, the entry's stored name) must stay inside folder; a
  // folder text with a ".." part is refused.
  bool ExtractToFolder(const char16_t* folder, const char16_t* name) override;
  bool ExtractToIO(IZarnIO* out) override;
  bool ExtractToFile(const char16_t* path) override;
  bool ExtractAll(const char16_t* folder) override;
  bool ExtractEntries(const int* indices, uint32_t count, const char16_t* folder) override;
  int GetLastError() override { return nLastError; }
  // Must be set after Open, which clears it; cut to 511 bytes.
  void SetPassword(const char* password) override;
  bool HasEncryptedEntries() override { return bHasEncrypted; }
  // Must be set before Open; applies to the names it reads.
  void SetCodePage(uint32_t codePage) override { nCodePage = codePage; }
  SZarnEntryList* GetEntryList() override { return &entryList; }
  int Reserved() override { return 0; }
  bool SetEventSink(IZarnEvent* sink) override;

  // The path form of ExtractToFile (a UTF-16 path is converted to this).
  bool ExtractToPath(const std::filesystem::path& path);
  SZarnEntry* Selected() const { return pSelected; }

 private:
  struct Record;  // the fields shared by local headers and central records

  bool OpenPath(const std::filesystem::path& path);
  bool FindZipStart();
  bool FindEndRecord();
  uint32_t ReadSignature();
  bool ReadDirectory();
  bool ReadEndRecord();
  bool ReadLocalHeader(SZarnEntry* entry);
  bool ReadCentralRecord(bool scanMode);
  SZarnEntry* MakeEntry(const Record& record, int64_t key, int64_t dataOffset, std::string_view name,
                        std::span<const uint8_t> extra);

  bool LocateData(SZarnEntry* entry);
  bool ClaimSpan(const SZarnEntry* entry);
  bool CheckPassword(SZarnEntry* entry);
  bool ExtractSelected(IZarnIO* out);
  bool ExtractStored(IZarnIO* out, SZarnEntry* entry);
  bool ExtractDeflated(IZarnIO* out, SZarnEntry* entry);
  bool ExtractOne(const char16_t* folder);
  void InitKeys(std::string_view password);
  void UpdateKeys(uint8_t plain);
  uint8_t DecryptByte() const;
  void Decrypt(uint8_t* data, size_t size);

  uint32_t cryptKeys[3] = {};
  SZarnEntryList entryList;
  std::unique_ptr<CZarnBuffFileIO> pFile;
  int nLastError = 0;
  SZarnEntry* pSelected = nullptr;
  uint32_t nCodePage = kZarnCodePageAnsi;
  std::string szPassword;
  bool bHasEncrypted = false;
  uint32_t nCentralOffset = 0;
  uint32_t nZipStart = 0;
  IZarnEvent* pEventSink = nullptr;
  std::map<int64_t, SZarnEntry*> entryMap;
  // The byte ranges taken so far, by start: the end and the entry that took the range
  // (null for the central directory). They never overlap.
  struct Span {
    int64_t end;
    const SZarnEntry* owner;
  };
  std::map<int64_t, Span> claimedSpans;
  std::filesystem::path archivePath;  // so that no extraction overwrites the archive it reads
};

// Creates the folders along path; its last component (a file name, or nothing when the
// path ends with "/") is not created. True when path is a folder afterwards.
bool ZarnMakeDirectories(const std::filesystem::path& path);
