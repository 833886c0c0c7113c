#pragma once
// Tells the leftovers of a process that was killed from the work of one that runs.
// A file or folder in use is marked with an exclusive lock (flock) on an open
// description of it; the system drops the lock however its process ends, so an
// unmarked temporary file or folder belongs to nobody any more.

#include <chrono>
#include <filesystem>

#include "platform/File.h"

namespace tomelet {

class CInUseMark {
 public:
  // Marks path, a file or folder (a link is not followed). False when it cannot be
  // opened, or when path no longer names what was marked (a sweep removed it
  // before the mark was set): the caller then makes a new one.
  bool Mark(const std::filesystem::path& path);
  void Release() { handle_.Close(); }
  bool IsMarked() const { return handle_.IsOpen(); }

 private:
  FileHandle handle_;
};

// Removes path, a regular file or a folder with everything in it, when it belongs to
// this user, is no link and nothing holds it marked. True when it was removed.
bool RemoveUnlessInUse(const std::filesystem::path& path);
// Removes path, an empty folder of this user's that is no link, when nothing holds it
// marked and it has not changed since before changedBefore (by its status change
// time, which nobody can set back, and which its making set). True when it was
// removed.
bool RemoveEmptyFolderUnlessInUse(const std::filesystem::path& path,
                                  std::chrono::system_clock::time_point changedBefore);

}  // namespace tomelet
