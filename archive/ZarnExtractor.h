#pragma once
// The interface through which an open archive is listed and extracted, the optional
// event sink of an extraction, and the archive reader's error codes.

#include <cstdint>

#include "archive/ZarnEntry.h"
#include "archive/ZarnIO.h"

// The last-error codes kept by an extractor (GetLastError).
enum ZarnError : int {
  ZarnErrNone = 0,
  ZarnErrSignatureRead = 2,       // a signature read failed before the end of the file
  ZarnErrLocalHeaderRead = 3,     // a local header's fixed part failed to be read
  ZarnErrBadName = 4,             // a name too long (local header, over 259 bytes), empty, or not convertible
  ZarnErrLocalNameRead = 5,       // a local header's name failed to be read
  ZarnErrExtraMemory = 6,         // memory for an extra field ran out
  ZarnErrLocalExtraRead = 7,      // a local header's extra field failed to be read
  ZarnErrCentralRead = 8,         // a central record or its name, extra field or comment failed to be read
  ZarnErrCentralNameMemory = 9,   // memory for a central record's name ran out
  ZarnErrCommentMemory = 17,      // memory for the archive comment ran out
  ZarnErrEndRecordRead = 18,      // the end record or the archive comment failed to be read
  ZarnErrDataRead = 21,           // compressed data failed to be read
  ZarnErrInflate = 22,            // the inflater failed, the data ended early, or it gave more than the declared size
  ZarnErrCancelled = 23,          // the event sink asked to cancel
  ZarnErrCrc = 24,                // the data does not match the entry's CRC-32 (or its stored size)
  ZarnErrMethod = 25,             // compression method other than stored and deflate
  ZarnErrOverlap = 26,            // the entry's bytes overlap another entry's or the central directory
  ZarnErrNoPassword = 32,         // encrypted entry, no password set
  ZarnErrBadPassword = 33,        // wrong password
  ZarnErrWrite = 48,              // writing the extracted data failed
  ZarnErrCreateFile = 54,         // the output file could not be created
  ZarnErrBadIndex = 55,           // an index given to ExtractEntries lies outside the list
  ZarnErrBrokenDirectory = 256,   // the directory broke after at least one entry was read
  ZarnErrNotZip = 257,            // not a ZIP archive, or an unrecognised record before any entry
};

// A caller's view of an extraction. A non-zero *cancel (set to false before each
// call) asks the extractor to stop.
class IZarnEvent {
 public:
  virtual void OnEntryBegin(SZarnEntry* entry, bool* cancel) = 0;
  virtual void OnProgress(int64_t bytesDone, bool* cancel) = 0;
  virtual void OnEntryEnd(int error) = 0;
  virtual void OnReserved() {}  // never called by the extractor
  virtual void OnError(int error, const char16_t* name, int reserved) = 0;
  virtual void QueryCancel(bool* cancel) = 0;

 protected:
  ~IZarnEvent() = default;
};

// Paths are UTF-16 file-system paths; names inside an archive use "\" separators.
class IZarnExtractor {
 public:
  virtual ~IZarnExtractor() = default;
  virtual bool Open(const char16_t* path) = 0;
  virtual bool Open(const char* path) = 0;
  virtual void Close() = 0;
  virtual bool SelectEntry(const char16_t* name) = 0;
  virtual bool SelectEntry(const char* name) = 0;
  virtual bool SelectEntry(int index) = 0;
  virtual bool ExtractToFolder(const char16_t* folder, const char16_t* name) = 0;
  virtual bool ExtractToIO(IZarnIO* out) = 0;
  virtual bool ExtractToFile(const char16_t* path) = 0;
  virtual bool ExtractAll(const char16_t* folder) = 0;
  virtual bool ExtractEntries(const int* /*indices*/, uint32_t /*count*/, const char16_t* /*folder*/) { return false; }
  virtual int GetLastError() = 0;
  virtual void SetPassword(const char* password) = 0;
  virtual bool HasEncryptedEntries() = 0;
  virtual void SetCodePage(uint32_t codePage) = 0;
  virtual SZarnEntryList* GetEntryList() = 0;
  virtual int Reserved() = 0;
  virtual bool SetEventSink(IZarnEvent* sink) = 0;
};
