#pragma once
// The page list: files, folders (one level deep) and ZIP archives become pages;
// archive entries are extracted under MD5 names into a private folder first.
// Used on the dialog thread only; a job works on a copy of pages().

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/PageInfo.h"

namespace tomelet {

// 0 other, 1 image, 2 ZIP archive, 3 executable (handled like 0). The extension
// with its dot, compared without regard to case.
int ClassifyExtension(std::u16string_view extension);

// Natural order: runs of digits by their value, everything else without regard to
// (ASCII and Unicode simple) case. -1, 0 or 1.
int CompareNatural(std::u16string_view a, std::u16string_view b);

// "1,023KB": the count in B, KB, MB, GB or TB by the ranges of the size column, with
// thousands separators. A negative count (size unknown) gives "".
std::u16string FormatFileSize(int64_t count);

// The archive message box: "압축 파일(%s)을 열 수 없습니다." with the file name (the
// part of name after its last separator).
std::u16string ArchiveOpenFailedText(std::u16string_view name);

// Status-line texts of a drop: an archive inside archives deeper than kMaxArchiveDepth,
// and extraction stopped for lack of room.
inline constexpr char16_t kStatusArchiveTooDeep[] = u"압축 파일(%s)은 너무 깊이 중첩되어 있어 열지 않았습니다.";
inline constexpr char16_t kStatusExtractNoSpace[] = u"임시 폴더에 남은 공간이 부족하여 압축 파일(%s) 풀기를 멈췄습니다.";

// Limits on what one drop may extract: archives nested at most this deep, and nothing
// that would leave the extract folder's file system with less free than
// ExtractReserve (a tenth of its size, at most kMaxExtractReserve).
inline constexpr int kMaxArchiveDepth = 8;
inline constexpr uint64_t kMaxExtractReserve = uint64_t{1} << 30;
uint64_t ExtractReserve(uint64_t capacity);

class CPageList {
 public:
  // extractFolder: where archive entries are extracted; created when needed.
  explicit CPageList(std::filesystem::path extractFolder);

  const std::vector<SFileInfo>& pages() const { return pages_; }
  size_t size() const { return pages_.size(); }

  // Index of the entry with exactly this path, or -1.
  int FindPage(const std::filesystem::path& path) const;
  // Adds one image, or the images of a ZIP archive. An empty name stands for the
  // file name; a size below 1 is looked up.
  void AddFile(const std::filesystem::path& path, std::u16string_view name = {}, int64_t size = -1);
  // Adds the images directly inside a folder: display names "folder\file". False
  // when the folder cannot be listed.
  bool AddFolder(const std::filesystem::path& folder);
  // A dropped item: a folder (or anything whose kind cannot be read) goes to
  // AddFolder, anything else to AddFile.
  void AddDropped(const std::filesystem::path& item);

  void Clear() { pages_.clear(); }
  // Removes the entries at these indices (any order, duplicates ignored).
  void Remove(std::vector<int> indices);
  // Exchange sort by display name in natural order (the order the list shows).
  void Sort();

  // Message box texts collected since the last call (archives that did not open),
  // when no handler is set.
  std::vector<std::u16string> TakeMessages();
  // Called at once with each message box text instead of collecting it.
  std::function<void(const std::u16string& text)> onMessage;

  // Called with each status-line text (kStatusArchiveTooDeep, kStatusExtractNoSpace).
  std::function<void(const std::u16string& text)> onStatus;

  // How the room left on the extract folder's file system is measured (a test stands
  // a disk of its own in for it).
  using SpaceProbe = std::function<std::filesystem::space_info(const std::filesystem::path&)>;
  void SetSpaceProbeForTest(SpaceProbe probe) { spaceProbe_ = std::move(probe); }
  // Starts a new drop: extraction stopped for lack of room starts again.
  void BeginDrop() { extractStopped_ = false; }

 private:
  // name: what the user knows the archive by (its entry name when nested).
  void AddArchive(const std::filesystem::path& path, std::u16string_view name, int depth);
  // Bytes an entry may still take before the reserve is reached.
  uint64_t ExtractBudget() const;
  void Message(const std::u16string& text);
  void Status(const std::u16string& text);
  void AddFileAt(const std::filesystem::path& path, std::u16string_view name, int64_t size, int depth);

  std::filesystem::path extractFolder_;
  std::vector<SFileInfo> pages_;
  std::vector<std::u16string> messages_;
  SpaceProbe spaceProbe_;
  // Set when an entry did not fit: nothing more is extracted until the next drop.
  bool extractStopped_ = false;
};

// What a drop fills in when the auto options are on (empty: leave the edit alone).
// items: the dropped paths in drop order.
std::u16string DropAutoFileName(const std::vector<std::filesystem::path>& items);
std::u16string DropAutoFolder(const std::vector<std::filesystem::path>& items);

}  // namespace tomelet
