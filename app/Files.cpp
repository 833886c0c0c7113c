/*
 * Wraps the std::filesystem calls with error codes so that failure shows only as false or -1,
 * never as an exception; the size lookup checks that the path is a regular file before opening it.
 */
#include "app/Files.h"

#include <system_error>

#include "platform/File.h"

namespace tomelet {

namespace fs = std::filesystem;

bool IsRegularFile(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

int64_t GetFileSizeByPath(const fs::path& path) {
  if (!IsRegularFile(path)) return -1;
  FileHandle file = FileHandle::Open(path, FileMode::Read);
  if (!file.IsOpen()) return -1;
  return file.Size();
}

bool MakeFolders(const fs::path& path) {
  std::error_code ec;
  if (fs::is_directory(path, ec)) return true;
  fs::create_directories(path, ec);
  return fs::is_directory(path, ec);
}

bool DeleteFolderContents(const fs::path& folder) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return false;
  for (const fs::directory_entry& entry : it) {
    std::error_code entryEc;
    // is_directory follows links, so this symlink test keeps a link to a folder from being
    // emptied; such a link takes the else branch and only the link goes.
    if (entry.is_directory(entryEc) && !entry.is_symlink(entryEc)) {
      DeleteFolderContents(entry.path());
      fs::remove(entry.path(), entryEc);
    } else {
      fs::remove(entry.path(), entryEc);
    }
  }
  return true;
}

}  // namespace tomelet
