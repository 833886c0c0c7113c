#include "container/VornBook.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "container/VornCrc32.h"
#include "platform/Text.h"

namespace {

constexpr uint32_t kTagRoot = VornTag("ZBK0");
constexpr uint32_t kTagHead = VornTag("HEAD");
constexpr uint32_t kTagList = VornTag("LIST");
constexpr uint32_t kTagBody = VornTag("BODY");
constexpr uint32_t kTagPageRecord = VornTag("FINF");
constexpr uint32_t kTagPage = VornTag("FILE");
constexpr uint32_t kKeyVersion = VornTag("VERS");
constexpr uint32_t kKeyFileSize = VornTag("FSIZ");
constexpr uint32_t kKeyEncrypt = VornTag("ENCR");
constexpr uint32_t kKeyName = VornTag("NAME");
constexpr uint32_t kKeyPosition = VornTag("POS4");
constexpr uint32_t kKeySize = VornTag("SIZE");
constexpr uint32_t kKeyCrc = VornTag("CRC3");
constexpr uint32_t kKeyModified = VornTag("MTIM");

// FILETIME ticks per millisecond: the build time keeps the system clock's
// millisecond resolution.
constexpr uint64_t kTicksPerMs = 10000;

// A text attribute holds 2 bytes per code unit and must fit a 32-bit length.
bool TextFits(std::u16string_view text, size_t extraBytes) {
  return text.size() <= (kVornMaxSize - kVornAttrHeaderSize - extraBytes) / 2;
}

constexpr std::array<uint8_t, 512> kRamp = [] {
  std::array<uint8_t, 512> ramp{};
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<uint8_t>(i);
  return ramp;
}();

// 16 bytes at a time (an SSE2 register on x86-64, generic code elsewhere).
typedef uint8_t Bytes16 __attribute__((vector_size(16)));

void XorBytes(uint8_t* data, const uint8_t* key, uint32_t n) {
  uint32_t i = 0;
  for (; i + 16 <= n; i += 16) {
    Bytes16 d, k;
    std::memcpy(&d, data + i, 16);
    std::memcpy(&k, key + i, 16);
    d ^= k;
    std::memcpy(data + i, &d, 16);
  }
  for (; i < n; ++i) data[i] ^= key[i];
}

}  // namespace

void SVornBookInfo::Clear() {
  nReserved1 = nReserved2 = 0;
  nUCRC = 0;
  for (std::u16string* text : {&sTitle, &sISBN, &sWriter, &sPublisher, &sDate, &sGenre, &sCopyright,
                               &sLink, &sMaker, &sComment, &sOwner})
    text->clear();
}

bool ScrambleBuffer(uint8_t* buffer, uint32_t length, SVornScramble* state) {
  if (state == nullptr) return false;
  switch (state->nMode) {
    case 0:
      return true;
    case 1: {
      if (buffer == nullptr) return length == 0;
      uint8_t k = state->key[8] != 0 ? state->key[8] : 0xFF;
      for (uint32_t i = 0; i < length; ++i) buffer[i] ^= k;
      return true;
    }
    case 2: {
      if (buffer == nullptr) return length == 0;
      // The key byte is the offset's low byte, so the key repeats every 256 bytes:
      // XOR with a window of a 0..255, 0..255 ramp.
      for (uint32_t done = 0; done < length;) {
        const uint32_t n = std::min(length - done, 256u);
        XorBytes(buffer + done, kRamp.data() + ((state->nOffset + done) & 0xFF), n);
        done += n;
      }
      state->nOffset += length;
      return true;
    }
    case 256: {
      if (!state->pTable) return false;
      if (buffer == nullptr) return true;
      for (uint32_t i = 0; i < length; ++i) buffer[i] ^= state->pTable[(state->nOffset + i) % 1024];
      state->nOffset += length;
      return true;
    }
    default:
      return false;
  }
}

bool CVornChunk_File::Open(const std::filesystem::path& path) {
  Init(kTagPage);
  pSource.reset();
  sourcePath.clear();
  lastWrite.reset();
  nCrc = 0;
  if (pfnCreateIO == nullptr) return false;
  std::unique_ptr<IVornIO> io = pfnCreateIO(path, false);
  if (!io) return false;
  int64_t size = io->GetSize();
  if (size < 0 || static_cast<uint64_t>(size) > kVornMaxSize) return false;
  if (auto* file = dynamic_cast<CVornIOWin*>(io.get())) lastWrite = file->GetLastWriteTime();
  nDataSize = static_cast<uint32_t>(size);
  sourcePath = path;
  // The stream closes here: the page is opened again only while it is copied.
  return true;
}

bool CVornChunk_File::WriteData(IVornIO* out) {
  sourceFailed = false;
  if (nDataSize == 0) return true;
  nCrc = 0;
  if (pScramble) pScramble->nOffset = 0;
  if (sourcePath.empty() || pfnCreateIO == nullptr) return false;
  pSource = pfnCreateIO(sourcePath, false);
  sourceFailed = !pSource;
  if (!pSource) return false;
  bool ok = false;
  // The record and the FILE header already promise nDataSize bytes.
  sourceFailed = pSource->GetSize() != static_cast<int64_t>(nDataSize);
  if (!sourceFailed) {
    const uint32_t blockSize = std::min(nDataSize, kCopyBlock);
    // One block per thread, kept between pages: a fresh large allocation per page
    // costs page faults on every copy.
    thread_local std::unique_ptr<uint8_t[]> block = std::make_unique_for_overwrite<uint8_t[]>(kCopyBlock);
    uint32_t crc = 0;
    uint32_t left = nDataSize;
    ok = true;
    while (ok && left > 0) {
      if (pGiveUp && pGiveUp->load(std::memory_order_relaxed)) {
        ok = false;
        break;
      }
      const uint32_t n = std::min(left, blockSize);
      ok = pSource->Read(block.get(), n);
      if (!ok) {
        sourceFailed = true;
        break;
      }
      crc = VornCrc32(block.get(), n, crc);
      if (pScramble) ok = ScrambleBuffer(block.get(), n, pScramble);
      ok = ok && out->Write(block.get(), n);
      left -= n;
    }
    if (ok) nCrc = crc;
  }
  pSource.reset();
  return ok;
}

CVornChunk_ZBKFileInfo::CVornChunk_ZBKFileInfo() { Init(kTagPageRecord); }

CVornChunk_ZBKFileInfoList::CVornChunk_ZBKFileInfoList() { Init(kTagList); }

namespace {

// Appends a child to a chunk whose counts are current, counting only the new child,
// so that adding n pages costs O(n) rather than O(n^2). False, with nothing
// appended, when the parent would reach 4 GiB.
bool AppendCounted(CVornChunk& parent, std::unique_ptr<CVornChunk> child) {
  if (!child->UpdateSizes()) return false;
  const uint64_t children = uint64_t{parent.nChildSize} + kVornHeaderSize + child->nAttrSize + child->nChildSize +
                            child->nDataSize;
  if (kVornHeaderSize + parent.nAttrSize + children + parent.nDataSize > kVornMaxSize) return false;
  parent.nChildSize = static_cast<uint32_t>(children);
  parent.arrChild.push_back(std::move(child));
  return true;
}

std::unique_ptr<CVornChunk_ZBKFileInfo> MakeFileInfo(const CVornChunk_File& page, std::u16string_view storedName) {
  if (!TextFits(storedName, 2)) return nullptr;
  std::string name = tomelet::Utf16ToLeBytes(storedName);
  name.append(2, '\0');
  auto record = std::make_unique<CVornChunk_ZBKFileInfo>();
  record->SetAttribute(kKeyName, name.data(), name.size());
  record->SetAttributeU32(kKeyPosition, 0);
  record->SetAttributeU32(kKeySize, page.nDataSize);
  record->SetAttributeU32(kKeyCrc, 0);
  if (page.LastWriteTime()) record->SetAttributeU64(kKeyModified, *page.LastWriteTime());
  record->UpdateSizes();
  return record;
}

uint64_t ChunkSize(const CVornChunk& c) {
  return kVornHeaderSize + uint64_t{c.nAttrSize} + c.nChildSize + c.nDataSize;
}

}  // namespace

bool AddFileInfoChunk(const CVornChunk_File& page, CVornChunk_ZBKFileInfoList* list,
                      std::u16string_view storedName) {
  if (list == nullptr) return false;
  auto record = MakeFileInfo(page, storedName);
  return record && AppendCounted(*list, std::move(record));
}

CVornChunk_ZBK::~CVornChunk_ZBK() = default;

void CVornChunk_ZBK::FreeChildren() {
  pHead = nullptr;
  pBody = nullptr;
  pList = nullptr;
  CVornChunk::FreeChildren();
}

bool CVornChunk_ZBK::CreateContainerTree(const tomelet::Guid& installId) {
  if (pHead) return false;
  const std::pair<uint32_t, const std::u16string*> texts[] = {
      {VornTag("TITL"), &info.sTitle},     {VornTag("ISBN"), &info.sISBN},
      {VornTag("WRTR"), &info.sWriter},    {VornTag("PUBL"), &info.sPublisher},
      {VornTag("DATE"), &info.sDate},      {VornTag("GENR"), &info.sGenre},
      {VornTag("COPY"), &info.sCopyright}, {VornTag("LINK"), &info.sLink},
      {VornTag("MAKR"), &info.sMaker},     {VornTag("COMT"), &info.sComment},
      {VornTag("OWNR"), &info.sOwner},
  };
  for (const auto& [key, text] : texts)
    if (!TextFits(*text, 0)) return false;

  Init(kTagRoot);
  uuidInstall = installId;
  SetAttributeU32(kKeyVersion, kVornVersion);
  SetAttributeU32(kKeyFileSize, 0);

  auto head = std::make_unique<CVornChunk>();
  head->Init(kTagHead);
  auto body = std::make_unique<CVornChunk>();
  body->Init(kTagBody);

  // A failed draw leaves an all-zero identifier; the book is still valid.
  tomelet::Guid bookId;
  if (pfnNewGuid) pfnNewGuid(bookId);
  head->SetAttribute(VornTag("GUID"), bookId.bytes.data(), bookId.bytes.size());
  head->SetAttribute(VornTag("UUID"), uuidInstall.bytes.data(), uuidInstall.bytes.size());
  uint64_t now = pfnNow ? pfnNow() : 0;
  head->SetAttributeU64(VornTag("FTIM"), now - now % kTicksPerMs);
  if (nDirection != 0) head->SetAttributeU32(VornTag("DIRE"), static_cast<uint32_t>(nDirection));
  for (const auto& [key, text] : texts) {
    if (text->empty()) continue;
    std::string bytes = tomelet::Utf16ToLeBytes(*text);
    head->SetAttribute(key, bytes.data(), bytes.size());
  }
  if (info.nUCRC != 0) head->SetAttributeU32(VornTag("UCRC"), info.nUCRC);

  auto list = std::make_unique<CVornChunk_ZBKFileInfoList>();
  pList = list.get();
  head->arrChild.push_back(std::move(list));
  head->UpdateSizes();
  pHead = head.get();
  arrChild.push_back(std::move(head));
  UpdateSizes();
  pBody = body.get();
  arrChild.push_back(std::move(body));
  UpdateSizes();
  return true;
}

bool CVornChunk_ZBK::AddPageFile(const std::filesystem::path& path, std::u16string_view storedName) {
  auto page = std::make_unique<CVornChunk_File>();
  page->pfnCreateIO = pfnCreateIO;
  if (!page->Open(path)) return false;
  return AddPageChunk(storedName, std::move(page));
}

bool CVornChunk_ZBK::AddPageChunk(std::u16string_view storedName, std::unique_ptr<CVornChunk_File> page) {
  if (!page || !pHead || !pBody || !pList) return false;
  page->pScramble = bEncrypt ? &scramble : nullptr;
  auto record = MakeFileInfo(*page, storedName);
  if (!record || !page->UpdateSizes()) return false;
  // LIST and BODY counts are current; the root and HEAD are counted afresh.
  uint64_t book = kVornHeaderSize + MeasureAttributes() + kVornHeaderSize + pHead->MeasureAttributes() +
                  ChunkSize(*pList) + ChunkSize(*pBody) + ChunkSize(*record) + ChunkSize(*page);
  // ENCR joins HEAD when the book is written.
  if (bEncrypt && !pHead->FindAttribute(kKeyEncrypt)) book += kVornAttrHeaderSize + 4;
  if (book > kVornMaxSize) return false;
  // Within the book's limit, neither list can pass it.
  return AppendCounted(*pList, std::move(record)) && AppendCounted(*pBody, std::move(page));
}

bool CVornChunk_ZBK::PatchPositions() {
  if (!pBody || !pList || pBody->arrChild.size() != pList->arrChild.size()) return false;
  uint64_t position = FindChildOffset(pBody) + kVornHeaderSize + pBody->nAttrSize;
  for (size_t i = 0; i < pList->arrChild.size(); ++i) {
    auto* page = dynamic_cast<CVornChunk_File*>(pBody->arrChild[i].get());
    if (page == nullptr) return false;
    CVornChunk& record = *pList->arrChild[i];
    record.SetAttributeU32(kKeyPosition, static_cast<uint32_t>(position));
    record.SetAttributeU32(kKeyCrc, page->nCrc);
    position += kVornHeaderSize + uint64_t{page->nAttrSize} + page->nChildSize + page->nDataSize;
  }
  return true;
}

int CVornChunk_ZBK::PageCount() const { return pBody ? static_cast<int>(pBody->arrChild.size()) : 0; }

bool CVornChunk_ZBK::WriteContainer(IVornIO* out) {
  if (out == nullptr || !pHead || !pBody || !pList) return false;
  const int64_t start = out->Tell();
  if (start < 0) return false;
  if (bEncrypt) {
    scramble.nMode = kVornScrambleOffsetMode;
    scramble.key = uuidInstall.bytes;
    pHead->SetAttributeU32(kKeyEncrypt, kVornScrambleOffsetMode);
  } else {
    std::erase_if(pHead->arrAttr, [](const auto& attr) { return attr->nKey == kKeyEncrypt; });
  }
  // ENCR and the page data must agree even if bEncrypt changed after pages were added.
  for (auto& child : pBody->arrChild) {
    if (auto* page = dynamic_cast<CVornChunk_File*>(child.get())) {
      page->pScramble = bEncrypt ? &scramble : nullptr;
      page->pGiveUp = pGiveUp;
    }
  }
  // Pass 1 writes the LIST and BODY headers as they stand, so they must be exact.
  if (!pList->UpdateSizes() || !pBody->UpdateSizes()) return false;
  // Every size, offset and length in the book is 32 bits: refuse before writing.
  const uint64_t bookSize = MeasureSize();
  if (bookSize > kVornMaxSize) return false;

  // Pass 1: everything, front to back; FSIZ, POS4 and CRC3 are still 0.
  if (!Write(out)) return false;
  const int64_t end = out->Tell();
  if (end != start + static_cast<int64_t>(bookSize)) return false;

  if (!UpdateSizes()) return false;
  SetAttributeU32(kKeyFileSize, kVornHeaderSize + nAttrSize + nChildSize + nDataSize);
  if (!PatchPositions()) return false;

  // Pass 2: the same bytes up to the end of HEAD, now with the final values.
  if (out->Seek(start, 0) != start) return false;
  if (!WriteHeader(out) || !WriteAttributes(out) || !pHead->Write(out)) return false;
  const int64_t headEnd = start + static_cast<int64_t>(FindChildOffset(pHead) + pHead->MeasureSize());
  if (out->Tell() != headEnd) return false;
  return out->Seek(end, 0) == end;
}
