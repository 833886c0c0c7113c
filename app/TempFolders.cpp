/*
 * Makes this process's private folders in the temporary directory and clears out those left by
 * runs that were killed. Create makes the folder with mkdtemp, marks it in use, and then writes
 * the owner-mark file inside it. At start-up, the sweep looks at directories named like ours: a
 * folder with the owner mark is removed unless it is in use, and one without the mark is removed
 * only when it is empty and older than kStartingRunAge.
 */
#include "app/TempFolders.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <new>
#include <string>
#include <system_error>

#include "app/Files.h"
#include "platform/File.h"

namespace tomelet {

namespace fs = std::filesystem;

fs::path MakeUniqueFolder(const fs::path& parent, std::string_view prefix) {
  // mkdtemp overwrites the trailing XXXXXX in place, so the string's own buffer is passed to it.
  std::string pattern = (parent / (std::string(prefix) + "XXXXXX")).string();
  if (mkdtemp(pattern.data()) == nullptr) return {};
  // Building the path can throw bad_alloc, so the new folder is removed before the exception goes
  // on.
  try {
    return fs::path(pattern);
  } catch (const std::bad_alloc&) {
    // Nobody would know of the folder.
    ::rmdir(pattern.c_str());
    throw;
  }
}

fs::path TempDirectory() {
  const char* tmp = std::getenv("TMPDIR");
  // An empty or relative TMPDIR is ignored.
  return (tmp && *tmp == '/') ? fs::path(tmp) : fs::path("/tmp");
}

namespace {

// Inside each folder of CPrivateTempFolder: what tells the start-up sweep that the
// folder is the program's own, whatever else in the temporary directory bears a name
// like it.
constexpr char kOwnerMarkName[] = ".tomelet-private";
constexpr std::string_view kOwnerMarkText = "Tomelet private folder\n";

bool WriteOwnerMark(const fs::path& folder) {
  FileHandle mark = FileHandle::Open(folder / kOwnerMarkName, FileMode::CreateNew);
  bool ok = mark.IsOpen() && mark.Write(kOwnerMarkText.data(), kOwnerMarkText.size());
  // Close always runs, and a failed close fails the mark.
  return mark.Close() && ok;
}

bool HasOwnerMark(const fs::path& folder) {
  // O_NOFOLLOW refuses a link named like the mark, and O_NONBLOCK keeps a pipe from holding up the
  // open.
  FileHandle mark(::open((folder / kOwnerMarkName).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  // One byte more than the text, so a longer file reads more than the expected count and fails the
  // check.
  char text[kOwnerMarkText.size() + 1];
  return mark.IsOpen() && IsRegularFile(folder / kOwnerMarkName) &&
         mark.Read(text, sizeof text) == static_cast<int64_t>(kOwnerMarkText.size()) &&
         std::string_view(text, kOwnerMarkText.size()) == kOwnerMarkText;
}

}  // namespace

CPrivateTempFolder::~CPrivateTempFolder() { Remove(); }

bool CPrivateTempFolder::Create(std::string_view prefix) {
  Remove();
  constexpr int kAttempts = 4;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    path_ = MakeUniqueFolder(TempDirectory(), prefix);
    // mkdtemp failing ends everything at once; only a failure to mark leads to another try.
    if (path_.empty()) return false;
    // The in-use mark comes before the owner mark: once the owner mark is there, a sweep removes
    // the folder unless it is held.
    if (mark_.Mark(path_) && WriteOwnerMark(path_)) return true;
    // Another run's sweep took it before it was marked, or it cannot be marked.
    mark_.Release();
    std::error_code ec;
    fs::remove_all(path_, ec);
    path_.clear();
  }
  return false;
}

void CPrivateTempFolder::Remove() {
  if (path_.empty()) return;
  std::error_code ec;
  fs::remove_all(path_, ec);
  path_.clear();
  // The folder is removed while it is still marked, and the mark is released only afterwards.
  mark_.Release();
}

size_t RemoveAbandonedTempFolders(const fs::path& parent, std::string_view prefix) {
  return RemoveAbandonedTempFolders(parent, prefix, std::chrono::system_clock::now());
}

size_t RemoveAbandonedTempFolders(const fs::path& parent, std::string_view prefix,
                                  std::chrono::system_clock::time_point now) {
  // mkdtemp's names: the prefix and six letters or digits.
  constexpr size_t kUniqueChars = 6;
  auto isOurs = [prefix](const std::string& name) {
    // With prefix "tomelet-", "tomelet-a1B2c3" passes, while "tomelet-a1B2c3.old" (wrong length)
    // and "tomelet-ab_123" (underscore) fail.
    if (name.size() != prefix.size() + kUniqueChars || !name.starts_with(prefix)) return false;
    for (char c : std::string_view(name).substr(prefix.size()))
      if (!std::isalnum(static_cast<unsigned char>(c))) return false;
    return true;
  };
  size_t removed = 0;
  std::error_code ec;
  // An unreadable parent or an error partway through ends the sweep with the count so far.
  for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code typeEc;
    // symlink_status keeps a link to a folder from being followed; such links are skipped.
    if (it->symlink_status(typeEc).type() != fs::file_type::directory || !isOurs(it->path().filename().string()))
      continue;
    if (HasOwnerMark(it->path()) ? RemoveUnlessInUse(it->path())
                                 : RemoveEmptyFolderUnlessInUse(it->path(), now - kStartingRunAge))
      ++removed;
  }
  return removed;
}

}  // namespace tomelet
