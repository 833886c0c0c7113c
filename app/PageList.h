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

// The archive-entry message box: "압축 파일(%s)을 열 수 없습니다." with the file name.
std::u16string ArchiveOpenFailedText(const std::filesystem::path& archive);

// Limits on what one drop may extract.
inline constexpr int kMaxArchiveDepth = 8;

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

  // Free-space cap for one drop's extracted bytes; 0 means "ask the file system".
  void SetExtractBudgetForTest(uint64_t bytes) { budgetOverride_ = bytes; }
  // Starts a new drop: the extraction budget is measured again (it is also measured
  // for every archive dropped or added by itself).
  void BeginDrop();

 private:
  void AddArchive(const std::filesystem::path& path, int depth);
  void Message(const std::u16string& text);
  void AddFileAt(const std::filesystem::path& path, std::u16string_view name, int64_t size, int depth);

  std::filesystem::path extractFolder_;
  std::vector<SFileInfo> pages_;
  std::vector<std::u16string> messages_;
  uint64_t budgetOverride_ = 0;
  uint64_t budget_ = 0;
  bool budgetKnown_ = false;
};

// What a drop fills in when the auto options are on (empty: leave the edit alone).
// items: the dropped paths in drop order.
std::u16string DropAutoFileName(const std::vector<std::filesystem::path>& items);
std::u16string DropAutoFolder(const std::vector<std::filesystem::path>& items);

}  // namespace tomelet
