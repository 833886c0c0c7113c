#pragma once
// One entry of the page list.

#include <cstdint>
#include <filesystem>
#include <string>

struct SFileInfo {
  std::filesystem::path sPath;  // image file to read (for an archive entry, its extracted file)
  std::u16string sName;         // display name; may hold folder parts separated by "\"
  int64_t nSize = 0;            // bytes; -1 when the file could not be opened
  std::u16string sStoreName;    // stored-name override (inserted first and last pages)
  bool bFirstPage = false;
  bool bLastPage = false;
};
