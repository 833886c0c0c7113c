#pragma once
// The classes through which the front end makes a book: the root chunk with the
// book's settings and metadata, the page chunk that streams a page file into the
// book, the page records and their list, and the scrambler.
//
// Ownership: the root owns the whole tree; a page chunk owns nothing but its path.
// A page file is opened twice, briefly: when the page is added (size and last-write
// time) and when its bytes are copied, so a book of any number of pages needs one
// open page file at a time.
//
// Limits: a book, and so every page, must stay below 4 GiB (kVornMaxSize). A page
// file that large is refused by CVornChunk_File::Open, a page that would take the
// book past the limit by AddPageChunk, and WriteContainer checks the whole book
// before it writes its first byte.

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "container/VornChunk.h"
#include "container/VornIO.h"
#include "platform/Guid.h"

inline constexpr uint32_t kVornVersion = 0x20080407;
// The only scrambling mode the writer selects, and the value of ENCR.
inline constexpr int kVornScrambleOffsetMode = 2;

struct SVornBookInfo {
  SVornBookInfo() { Clear(); }
  void Clear();

  int nReserved1 = 0;
  int nReserved2 = 0;
  std::u16string sTitle;
  std::u16string sISBN;
  std::u16string sWriter;
  std::u16string sPublisher;
  std::u16string sDate;
  std::u16string sGenre;
  std::u16string sCopyright;
  std::u16string sLink;
  std::u16string sMaker;
  std::u16string sComment;
  std::u16string sOwner;
  uint32_t nUCRC = 0;
};

struct SVornScramble {
  // 0 none, 1 one key byte, 2 the low byte of the offset in the page, 256 a table.
  int nMode = 0;
  // Bytes scrambled so far in the current page.
  uint64_t nOffset = 0;
  std::array<uint8_t, 16> key{};
  // 1024 bytes, for mode 256 only.
  std::unique_ptr<uint8_t[]> pTable;
};

// Scrambles length bytes in place. False for an unknown mode, and for mode 256
// without a table.
bool ScrambleBuffer(uint8_t* buffer, uint32_t length, SVornScramble* state);

// A page: its FILE chunk streams the page file's bytes into the book, computing
// their CRC and scrambling them on the way.
class CVornChunk_File : public CVornChunk {
 public:
  // Bytes copied per read and write: not visible in the book.
  static constexpr uint32_t kCopyBlock = 256 * 1024;

  // Takes the file's size and last-write time and closes it again. False, with the
  // chunk left empty, when the file cannot be opened or is larger than kVornMaxSize
  // (a caller that must tell the two apart, to say why, compares the size itself).
  bool Open(const std::filesystem::path& path);
  // Reopens the page file and copies exactly the bytes counted at Open. False when
  // the file is gone, has changed size, or a read or write fails; nCrc then stays 0,
  // and SourceFailed tells whether the page file was to blame.
  bool WriteData(IVornIO* out) override;
  // True after a WriteData that could not read the page file back as Open found it
  // (gone, another size, or short).
  bool SourceFailed() const { return sourceFailed; }

  const std::filesystem::path& SourcePath() const { return sourcePath; }
  const std::optional<uint64_t>& LastWriteTime() const { return lastWrite; }

  // Only the stream of the copy in progress; null between copies.
  std::unique_ptr<IVornIO> pSource;
  VornCreateIOFn pfnCreateIO = &CVornIOWin::Create;
  uint32_t nCrc = 0;
  // The root's scrambler when the book is scrambled; not owned.
  SVornScramble* pScramble = nullptr;
  // The root's give-up flag; not owned. Seen before every block copied.
  const std::atomic<bool>* pGiveUp = nullptr;

 private:
  std::filesystem::path sourcePath;
  std::optional<uint64_t> lastWrite;
  bool sourceFailed = false;
};

class CVornChunk_ZBKFileInfo : public CVornChunk {
 public:
  CVornChunk_ZBKFileInfo();
};

class CVornChunk_ZBKFileInfoList : public CVornChunk {
 public:
  CVornChunk_ZBKFileInfoList();
};

// Builds the page record (NAME, POS4 0, SIZE, CRC3 0, MTIM when known) of an
// opened page and appends it to the list. False, with nothing added, when the name
// is too long for a record or the list would reach 4 GiB.
bool AddFileInfoChunk(const CVornChunk_File& page, CVornChunk_ZBKFileInfoList* list,
                      std::u16string_view storedName);

// The root of a book. Use: set nDirection, bEncrypt and info; CreateContainerTree;
// add the pages in book order; WriteContainer on a stream positioned at the start of
// a new, empty file (see VornSafeTarget.h for putting the file in place safely).
class CVornChunk_ZBK : public CVornChunk {
 public:
  ~CVornChunk_ZBK() override;

  // Also forgets HEAD, LIST and BODY, so a freed root cannot reach them.
  void FreeChildren() override;

  // Builds root, HEAD, LIST and BODY. False, with nothing changed, when a tree
  // exists already or a metadata text is too long for its attribute.
  bool CreateContainerTree(const tomelet::Guid& installId);
  // Opens the page file and adds it; false (nothing added) when it cannot be opened
  // or is refused by AddPageChunk.
  bool AddPageFile(const std::filesystem::path& path, std::u16string_view storedName);
  // Takes the page and adds its record and chunk. False, with the page deleted and
  // the book unchanged, when there is no tree, the name does not fit a record, or
  // the book would reach 4 GiB: the caller should then fail the job, since the
  // book would otherwise silently lack a page.
  bool AddPageChunk(std::u16string_view storedName, std::unique_ptr<CVornChunk_File> page);
  // Fills in POS4 and CRC3 of every page record; false when a child of BODY is not
  // a page.
  bool PatchPositions();
  // Writes the book in two passes: the whole tree front to back with FSIZ, POS4 and
  // CRC3 still 0, then the root header, its attributes and HEAD again with the final
  // values. Any failure (a write, a seek, a page that is gone or changed, a book of
  // 4 GiB or more) returns false. A failure in the first pass leaves what was
  // written so far, with FSIZ, POS4 and CRC3 at 0; a book too large leaves nothing.
  // On success the stream stands at the end of the book; closing it is the caller's.
  // ENCR and the scrambling of every page follow bEncrypt as it stands now.
  // Once pGiveUp is set, the write fails before the next block of page data: a
  // program that is being ended does not wait for a large book.
  bool WriteContainer(IVornIO* out);

  int PageCount() const;

  CVornChunk* pHead = nullptr;
  CVornChunk* pBody = nullptr;
  CVornChunk_ZBKFileInfoList* pList = nullptr;
  uint32_t nReserved = 0;
  // 0 none, 1 left to right, 2 right to left.
  int nDirection = 0;
  bool bEncrypt = false;
  // Not owned; may be null.
  const std::atomic<bool>* pGiveUp = nullptr;
  tomelet::Guid uuidInstall;
  SVornScramble scramble;
  SVornBookInfo info;

  // Sources of the book's identifier (GUID), of the build time (FTIM, a FILETIME)
  // and of page streams; tests replace them to pin the bytes.
  bool (*pfnNewGuid)(tomelet::Guid&) = &tomelet::NewGuid;
  uint64_t (*pfnNow)() = &tomelet::FileTimeNow;
  VornCreateIOFn pfnCreateIO = &CVornIOWin::Create;
};
