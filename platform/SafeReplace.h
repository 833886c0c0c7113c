#pragma once
// Puts a file in place whole or not at all. It is written first to a new hidden file
// beside its target (".<name>.<random>.part" in the same folder, so the final rename
// stays within one file system), forced to the disk and renamed over the target:
// whoever reads the target sees the old file or the new one, never a part of either.
// Whatever had the target's name is replaced, never written into: a link is replaced
// and its target left alone, and a second name (hard link) of the old file keeps the
// old bytes. A replaced regular file's permission bits carry over to the new one.
// What a writer could not write in place is not replaced either: a regular file this
// user may not write, a folder, a named pipe, a socket or a device.
//
// The temporary file is marked in use while it lives (platform/InUse.h), so the ones
// a killed process left behind are told from those of a live one and removed by
// RemoveAbandonedTempFiles.
//
//   CSafeReplace replace;
//   FileHandle file = replace.Create(target);   // invalid: cannot be created
//   ... write file (or replace.TempPath()) and close it ...
//   bool ok = replace.Commit();                 // else Discard, or the destructor

#include <cstddef>
#include <filesystem>
#include <string_view>

#include "platform/File.h"
#include "platform/InUse.h"

namespace tomelet {

class CSafeReplace {
 public:
  CSafeReplace() = default;
  // Discards unless committed.
  ~CSafeReplace() { Discard(); }
  CSafeReplace(const CSafeReplace&) = delete;
  CSafeReplace& operator=(const CSafeReplace&) = delete;

  // Creates the temporary file of target and gives its open descriptor (read and
  // write). Invalid when it cannot be created (the folder is missing or not writable,
  // target has no file name or one too long for the folder), or when what holds the
  // target's name may not be replaced (MayBeReplaced).
  FileHandle Create(const std::filesystem::path& target);
  bool IsCreated() const { return !temp_.empty(); }
  const std::filesystem::path& TempPath() const { return temp_; }
  const std::filesystem::path& Target() const { return target_; }
  // Syncs the temporary file (whoever wrote it has closed it) and renames it over the
  // target. False, after a Discard, when any of that fails or what holds the target's
  // name now may not be replaced: the target is untouched.
  bool Commit();
  // Removes the temporary file; the target is untouched.
  void Discard();

 private:
  std::filesystem::path target_;
  std::filesystem::path temp_;
  CInUseMark mark_;
};

// Whether CSafeReplace may put a file in target's place: nothing is there, a link
// (never followed), or a regular file this user may write.
bool MayBeReplaced(const std::filesystem::path& target);
// True for a name CSafeReplace gives its temporary files.
bool IsSafeReplaceTempName(std::string_view name);
// Removes the temporary files in folder (not below it) that no living process holds:
// those of killed runs; only those of the target named ofTarget when one is given.
// Returns how many were removed.
size_t RemoveAbandonedTempFiles(const std::filesystem::path& folder, std::string_view ofTarget = {});

}  // namespace tomelet
