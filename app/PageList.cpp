/*
 * Builds the page list from dropped files, folders and ZIP archives. AddDropped sends folders to
 * AddFolder and everything else to AddFile. AddFileAt sorts by extension: it either appends an
 * image page or hands the file to AddArchive. AddArchive extracts each entry into the extract
 * folder under the MD5 of "archive path|entry name" and feeds it back through AddFileAt one level
 * deeper. Once an entry would cut into the disk reserve, extractStopped_ ends extraction until
 * BeginDrop. Free functions give the natural order, size texts and the name and folder a drop
 * suggests.
 */
#include "app/PageList.h"

#include <algorithm>
#include <chrono>
#include <system_error>
#include <utility>

#include "app/Files.h"
#include "app/NameTexts.h"
#include "app/Md5.h"
#include "app/StartChecks.h"
#include "platform/Path.h"
#include "platform/Text.h"

#include "archive/ZarnArchive.h"
#include "imaging/PicloTrace.h"

namespace tomelet {

namespace fs = std::filesystem;

int ClassifyExtension(std::u16string_view extension) {
  // The lowered extension plus ";" is searched for in these lists. The leading dot and trailing
  // ";" make only a whole pattern match, so ".jp" does not match "*.jp2;". The list's index plus
  // one is the kind.
  static constexpr std::u16string_view kLists[] = {
      u"*.jpg;*.jpe;*.jpeg;*.gif;*.png;*.dng;*.bmp;*.tif;*.tiff;*.tga;*.jp2;*.jpc;*.j2k;*.j2c;*.psd;*.wdp;*.hdp;",
      u"*.zip;",
      u"*.exe;",
  };
  // Without this check the key would be ";" alone, which the first list contains, so a file
  // without an extension would count as an image.
  if (extension.empty()) return 0;
  std::u16string key;
  for (char16_t c : extension) key += AsciiLower(c);
  key += u';';
  for (int i = 0; i < 3; ++i)
    if (kLists[i].find(key) != std::u16string_view::npos) return i + 1;
  return 0;
}

namespace {

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

}  // namespace

// Walks both texts together. Where both sit on a digit, whole digit runs are compared by value;
// anywhere else, one lowered character at a time. For example, "p2" comes before "p10" because run
// lengths 1 < 2. "p007" and "p7" compare equal.
int CompareNatural(std::u16string_view a, std::u16string_view b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (IsDigit(a[i]) && IsDigit(b[j])) {
      size_t ei = i, ej = j;
      while (ei < a.size() && IsDigit(a[ei])) ++ei;
      while (ej < b.size() && IsDigit(b[ej])) ++ej;
      // Compare by value without converting: drop leading zeros, then length, then digits.
      size_t si = i, sj = j;
      while (si + 1 < ei && a[si] == u'0') ++si;
      while (sj + 1 < ej && b[sj] == u'0') ++sj;
      if (ei - si != ej - sj) return ei - si < ej - sj ? -1 : 1;
      for (; si < ei; ++si, ++sj)
        if (a[si] != b[sj]) return a[si] < b[sj] ? -1 : 1;
      i = ei;
      j = ej;
      continue;
    }
    char16_t ca = CommonLower(a[i]), cb = CommonLower(b[j]);
    if (ca != cb) return ca < cb ? -1 : 1;
    ++i;
    ++j;
  }
  // When one text is a prefix of the other, the shorter comes first: "a" before "a1".
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

std::u16string FormatFileSize(int64_t count) {
  if (count < 0) return {};
  // The MB and GB ranges include their upper bound, so exactly 1 GiB shows as "1,024MB" and
  // exactly 1 TiB as "1,024GB".
  constexpr int64_t KB = 1024, MB = KB * 1024, GB = MB * 1024, TB = GB * 1024;
  int64_t number;
  const char16_t* unit;
  if (count < KB) number = count, unit = u"B";
  else if (count < MB) number = count / KB, unit = u"KB";
  else if (count <= GB) number = count / MB, unit = u"MB";
  else if (count <= TB) number = count / GB, unit = u"GB";
  else number = count / TB, unit = u"TB";
  std::u16string digits = Utf8ToUtf16(std::to_string(number));
  std::u16string out;
  for (size_t k = 0; k < digits.size(); ++k) {
    // A comma goes before each digit that leaves a multiple of three digits behind it: "1234"
    // becomes "1,234".
    if (k > 0 && (digits.size() - k) % 3 == 0) out += u',';
    out += digits[k];
  }
  return out + unit;
}

std::u16string ArchiveOpenFailedText(std::u16string_view name) {
  return FormatText(u"압축 파일(%s)을 열 수 없습니다.", GetPathFileName(name));
}

// A disk of 4 GiB keeps about 409 MiB free, while a disk of 100 GiB keeps 1 GiB, the cap.
uint64_t ExtractReserve(uint64_t capacity) { return std::min(capacity / 10, kMaxExtractReserve); }

CPageList::CPageList(fs::path extractFolder) : extractFolder_(std::move(extractFolder)) {}

int CPageList::FindPage(const fs::path& path) const {
  for (size_t i = 0; i < pages_.size(); ++i)
    if (pages_[i].sPath == path) return static_cast<int>(i);
  return -1;
}

void CPageList::AddFile(const fs::path& path, std::u16string_view name, int64_t size) {
  AddFileAt(path, name, size, 0);
}

void CPageList::AddFileAt(const fs::path& path, std::u16string_view name, int64_t size, int depth) {
  // An archive entry extracted again in a later drop lands in the same MD5-named file. This check
  // keeps it from being listed twice.
  if (FindPage(path) >= 0) return;
  switch (ClassifyExtension(GetPathExtension(Utf16FromPath(path)))) {
    case 1: {
      SFileInfo info;
      info.sPath = path;
      // A size below 1 is read from the file. This covers an unknown size, and also an empty
      // archive entry, whose declared size 0 is passed in.
      info.nSize = size >= 1 ? size : GetFileSizeByPath(path);
      info.sName = name.empty() ? GetPathFileName(Utf16FromPath(path)) : std::u16string(name);
      pages_.push_back(std::move(info));
      break;
    }
    case 2:
      AddArchive(path, name, depth);
      break;
    default:
      break;
  }
}

// Reads only the folder's own entries, without recursion. Subfolders are skipped, and so are
// archives, since only kind 1 passes.
bool CPageList::AddFolder(const fs::path& folder) {
  auto started = std::chrono::steady_clock::now();
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return false;
  std::u16string folderText = Utf16FromPath(folder);
  // The trailing "/" makes GetParentFolderName name the folder itself: "/photos/trip" gives
  // "trip", and display names become "trip\01.jpg".
  if (folderText.empty() || folderText.back() != u'/') folderText += u'/';
  std::u16string folderName = GetParentFolderName(folderText);
  for (const fs::directory_entry& entry : it) {
    std::error_code entryEc;
    // An entry whose kind cannot be read counts as a file and goes on to the extension check.
    if (entry.is_directory(entryEc)) continue;
    std::u16string fileName = Utf16FromPath(entry.path().filename());
    if (ClassifyExtension(GetPathExtension(fileName)) != 1) continue;
    AddFile(entry.path(), JoinPath(folderName, fileName, u'\\'), -1);
  }
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  TraceToReceiver("AddFolder-%dms", static_cast<int>(ms.count()));
  return true;
}

void CPageList::AddDropped(const fs::path& item) {
  std::error_code ec;
  fs::file_status st = fs::status(item, ec);
  if (ec || fs::is_directory(st)) AddFolder(item);
  else AddFile(item, {}, -1);
}

void CPageList::Remove(std::vector<int> indices) {
  // Duplicates are dropped and entries erased from the highest index down, so each erase leaves
  // the lower indices pointing at their entries. Indices out of range are skipped.
  std::sort(indices.begin(), indices.end());
  indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
  for (auto it = indices.rbegin(); it != indices.rend(); ++it)
    if (*it >= 0 && static_cast<size_t>(*it) < pages_.size()) pages_.erase(pages_.begin() + *it);
}

void CPageList::Sort() {
  // An exchange sort, so that equal names keep the order users have always seen.
  for (size_t i = 0; i + 1 < pages_.size(); ++i)
    for (size_t j = i + 1; j < pages_.size(); ++j)
      if (CompareNatural(pages_[i].sName, pages_[j].sName) > 0) std::swap(pages_[i], pages_[j]);
}

// Texts are collected only while no handler is set. TakeMessages hands them over and leaves the
// store empty.
void CPageList::Message(const std::u16string& text) {
  if (onMessage) onMessage(text);
  else messages_.push_back(text);
}

std::vector<std::u16string> CPageList::TakeMessages() { return std::exchange(messages_, {}); }

void CPageList::Status(const std::u16string& text) {
  if (onStatus) onStatus(text);
}

uint64_t CPageList::ExtractBudget() const {
  std::error_code ec;
  fs::space_info space = spaceProbe_ ? spaceProbe_(extractFolder_) : fs::space(extractFolder_, ec);
  // A file system that cannot say how much room it has gets nothing.
  if (ec || space.capacity == static_cast<uintmax_t>(-1) || space.available == static_cast<uintmax_t>(-1)) return 0;
  uint64_t reserve = ExtractReserve(space.capacity);
  // For example, with 5 GiB available on a 100 GiB disk the reserve is 1 GiB and the budget 4 GiB.
  // Below the reserve the budget is 0, which still admits empty entries.
  return space.available > reserve ? space.available - reserve : 0;
}

void CPageList::AddArchive(const fs::path& path, std::u16string_view name, int depth) {
  std::u16string pathText = Utf16FromPath(path);
  // A nested archive is named as the user knows it, not by its temporary file.
  std::u16string shown = GetPathFileName(name.empty() ? std::u16string_view(pathText) : name);
  // An archive holding itself, or archives nested without end, stop here.
  if (depth >= kMaxArchiveDepth) {
    Status(FormatText(kStatusArchiveTooDeep, shown));
    return;
  }
  // Once room ran out in this drop, later archives are skipped without another status text.
  if (extractStopped_) return;
  CZarnArchive archive;
  if (!IsRegularFile(path) || !archive.Open(pathText.c_str()) || !archive.pExtractor) {
    Message(ArchiveOpenFailedText(shown));
    return;
  }
  // Without a private folder of its own (an empty or relative one) nothing is
  // extracted: the entries would land in the working folder and never be removed.
  if (!extractFolder_.is_absolute() || !MakeFolders(extractFolder_)) return;
  IZarnExtractor& zip = *archive.pExtractor;
  SZarnEntryList* entries = zip.GetEntryList();
  for (int i = 0; entries && i < entries->nCount; ++i) {
    const SZarnEntry* entry = entries->At(i);
    if (!entry || entry->IsFolder()) continue;
    // An entry never writes more than its declared size, so an entry that fits in
    // what is left now cannot pass the reserve.
    if (entry->nUncompressedSize < 0 || static_cast<uint64_t>(entry->nUncompressedSize) > ExtractBudget()) {
      // AddArchive checks this flag after each AddFileAt, so a nested archive that runs out of
      // room also ends the loops of the archives around it.
      extractStopped_ = true;
      Status(FormatText(kStatusExtractNoSpace, shown));
      return;
    }
    // The same entry of the same archive always lands in the same file.
    std::u16string key = pathText + u"|" + entry->pWideName;
    // The entry's extension is kept so that ClassifyExtension sees the same kind: an entry "x.zip"
    // becomes "<digest>.zip" and is opened as a nested archive.
    fs::path file = extractFolder_ / (Md5HexOfWideString(key) + Utf16ToUtf8(GetPathExtension(entry->pWideName)));
    std::u16string fileText = Utf16FromPath(file);
    if (!zip.SelectEntry(i) || !zip.ExtractToFile(fileText.c_str())) {
      // Listed all the same, so that a job reports the page it cannot open; what was
      // written of it must not pass for the page.
      std::error_code ec;
      fs::remove(file, ec);
    }
    // The entry name becomes the display name, so nothing shows the MD5 file name. depth + 1 is
    // what eventually stops an archive that contains itself.
    AddFileAt(file, entry->pWideName, entry->nUncompressedSize, depth + 1);
    if (extractStopped_) return;
  }
}

namespace {

bool IsFolder(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}

// A book's name never starts with a dot: the book would be a hidden file.
std::u16string NotHidden(std::u16string name) {
  // find_first_not_of gives npos for a name made only of dots, and erasing up to npos empties it:
  // ".book" becomes "book" and "..." becomes "".
  name.erase(0, name.find_first_not_of(u'.'));
  return name;
}

}  // namespace

// A single folder gives its own name; the added "/" makes GetParentFolderName return it. A single
// archive gives its title, such as "book" for "/dl/book.zip". Every other case, including a title
// emptied by NotHidden, gives the name of the first item's folder, such as "trip" for
// "/photos/trip/01.jpg".
std::u16string DropAutoFileName(const std::vector<fs::path>& items) {
  if (items.empty()) return {};
  std::u16string first = Utf16FromPath(items.front());
  std::u16string name;
  if (items.size() == 1) {
    if (IsFolder(items.front())) {
      if (first.empty() || first.back() != u'/') first += u'/';
    } else if (ClassifyExtension(GetPathExtension(first)) == 2) {
      name = NotHidden(GetPathTitle(first));
    }
  }
  if (name.empty()) name = NotHidden(GetParentFolderName(first));
  return name;
}

// A single folder gives itself with a trailing "/", and a single archive gives the folder holding
// it. Otherwise a folder first item gives its parent folder, and a file first item gives the
// folder above its own: "/photos/trip/01.jpg" gives "/photos/".
std::u16string DropAutoFolder(const std::vector<fs::path>& items) {
  if (items.empty()) return {};
  std::u16string first = Utf16FromPath(items.front());
  bool folder = IsFolder(items.front());
  if (items.size() == 1) {
    if (folder) return first.empty() || first.back() != u'/' ? first + u'/' : first;
    if (ClassifyExtension(GetPathExtension(first)) == 2) return GetParentFolderPath(first);
  }
  if (folder) return GetParentFolderPath(first);
  return GetParentFolderPath(GetParentFolderPath(first));
}

}  // namespace tomelet
