#include "platform/InUse.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace tomelet {

namespace {

// Opens without following a link and without waiting on a special file.
FileHandle OpenNoFollow(const std::filesystem::path& path) {
  return FileHandle(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
}

bool SameObject(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// path, when it is a regular file or a folder of this user's, no link, and nothing
// holds it marked: held marked by the handle given back until it goes; its status in
// opened. An invalid handle otherwise.
FileHandle MarkUnlessInUse(const std::filesystem::path& path, struct stat& opened) {
  struct stat named;
  if (::lstat(path.c_str(), &named) != 0 || named.st_uid != ::geteuid()) return {};
  if (!S_ISREG(named.st_mode) && !S_ISDIR(named.st_mode)) return {};
  FileHandle handle = OpenNoFollow(path);
  if (!handle.IsOpen() || ::fstat(handle.Fd(), &opened) != 0 || !SameObject(opened, named)) return {};
  if (::flock(handle.Fd(), LOCK_EX | LOCK_NB) != 0) return {};
  return handle;
}

}  // namespace

bool CInUseMark::Mark(const std::filesystem::path& path) {
  Release();
  FileHandle handle = OpenNoFollow(path);
  if (!handle.IsOpen()) return false;
  // Waits only while a sweep holds it. Where the file system has no such locks,
  // nothing is marked, and a sweep, which needs the lock too, removes nothing.
  while (::flock(handle.Fd(), LOCK_EX) != 0 && errno == EINTR) {
  }
  struct stat opened, named;
  if (::fstat(handle.Fd(), &opened) != 0 || ::lstat(path.c_str(), &named) != 0 || !SameObject(opened, named))
    return false;
  handle_ = std::move(handle);
  return true;
}

bool RemoveUnlessInUse(const std::filesystem::path& path) {
  struct stat opened;
  const FileHandle held = MarkUnlessInUse(path, opened);
  if (!held.IsOpen()) return false;
  std::error_code ec;
  if (S_ISDIR(opened.st_mode)) std::filesystem::remove_all(path, ec);
  else std::filesystem::remove(path, ec);
  return !ec;
}

bool RemoveEmptyFolderUnlessInUse(const std::filesystem::path& path,
                                  std::chrono::system_clock::time_point changedBefore) {
  struct stat opened;
  const FileHandle held = MarkUnlessInUse(path, opened);
  if (!held.IsOpen() || !S_ISDIR(opened.st_mode)) return false;
  const auto changed = std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::seconds(opened.st_ctim.tv_sec) + std::chrono::nanoseconds(opened.st_ctim.tv_nsec)));
  // rmdir itself refuses a folder that is not empty.
  return changed < changedBefore && ::rmdir(path.c_str()) == 0;
}

}  // namespace tomelet
