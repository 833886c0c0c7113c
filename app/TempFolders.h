#pragma once
// The temporary directory and the program's private folders in it.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string_view>

#include "platform/InUse.h"

namespace tomelet {

// The temporary directory: TMPDIR when it is an absolute path, else /tmp.
std::filesystem::path TempDirectory();

// A folder of this process alone (mode 0700, mkdtemp) in the temporary directory,
// named prefix and six characters. Removed with everything in it when the object
// goes; marked in use while it lives, so that RemoveAbandonedTempFolders can tell
// it from the folder of a process that was killed.
class CPrivateTempFolder {
 public:
  CPrivateTempFolder() = default;
  ~CPrivateTempFolder();
  CPrivateTempFolder(const CPrivateTempFolder&) = delete;
  CPrivateTempFolder& operator=(const CPrivateTempFolder&) = delete;
  // false when the folder could not be made.
  bool Create(std::string_view prefix = "tomelet-");
  const std::filesystem::path& path() const { return path_; }
  bool IsValid() const { return !path_.empty(); }
  void Remove();

 private:
  std::filesystem::path path_;
  CInUseMark mark_;
};

// Removes the folders of CPrivateTempFolder with this prefix in parent that no
// living process holds (those of killed runs); a folder without the mark that
// CPrivateTempFolder puts inside its own is never touched, unless it is empty and has
// not changed for kStartingRunAge: a run killed before it marked its new folder left
// it, since a starting run marks its own long before. Returns how many were removed.
size_t RemoveAbandonedTempFolders(const std::filesystem::path& parent, std::string_view prefix);
// The same, as if the time were now.
size_t RemoveAbandonedTempFolders(const std::filesystem::path& parent, std::string_view prefix,
                                  std::chrono::system_clock::time_point now);
// Longer than a run takes from making its folder to marking it.
inline constexpr std::chrono::seconds kStartingRunAge{60};

// A new folder under parent, mode 0700, unique name; empty on failure.
std::filesystem::path MakeUniqueFolder(const std::filesystem::path& parent, std::string_view prefix);

}  // namespace tomelet
