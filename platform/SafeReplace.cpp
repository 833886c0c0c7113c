#include "platform/SafeReplace.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/Guid.h"

namespace tomelet {

namespace fs = std::filesystem;

namespace {

// Keeps the temporary name within the 255-byte limit of a file name.
constexpr size_t kMaxBaseName = 200;
constexpr int kNameAttempts = 16;

constexpr size_t kSuffixBytes = 6;
constexpr std::string_view kTempEnd = ".part";

std::string RandomSuffix() {
  Guid g;
  NewGuid(g);
  static const char kHex[] = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < kSuffixBytes; ++i) {
    s += kHex[g.bytes[i] >> 4];
    s += kHex[g.bytes[i] & 15];
  }
  return s;
}

bool NamesOpenFile(const fs::path& path, const FileHandle& file) {
  struct stat named, opened;
  return ::lstat(path.c_str(), &named) == 0 && ::fstat(file.Fd(), &opened) == 0 && named.st_dev == opened.st_dev &&
         named.st_ino == opened.st_ino;
}

bool SyncFile(const fs::path& path) {
  FileHandle file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!file.IsOpen()) return false;
  // A file system that cannot sync has nothing to force.
  return ::fsync(file.Fd()) == 0 || errno == EINVAL;
}

void SyncFolder(const fs::path& folder) {
  FileHandle dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // Best effort: the file is already in place; this only hurries the rename to disk.
  if (dir.IsOpen()) ::fsync(dir.Fd());
}

fs::path FolderOf(const fs::path& target) {
  fs::path folder = target.parent_path();
  return folder.empty() ? fs::path(".") : folder;
}

// The target's name as the temporary name holds it: cut to its first kMaxBaseName
// bytes, never inside a UTF-8 sequence.
std::string_view TempBase(std::string_view name) {
  if (name.size() <= kMaxBaseName) return name;
  size_t cut = kMaxBaseName;
  while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
  return name.substr(0, cut);
}

// A name that the folder cannot hold would only fail at the final rename.
bool NameFits(const fs::path& folder, const fs::path& target) {
  if (target.native().size() >= PATH_MAX) return false;
  errno = 0;
  const long max = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  return max < 0 || target.filename().native().size() <= static_cast<size_t>(max);
}

}  // namespace

bool MayBeReplaced(const fs::path& target) {
  struct stat st;
  if (::lstat(target.c_str(), &st) != 0) return errno == ENOENT;
  if (S_ISLNK(st.st_mode)) return true;
  return S_ISREG(st.st_mode) && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) == 0;
}

bool IsSafeReplaceTempName(std::string_view name) {
  // "." base "." suffix ".part", with a base of at least one byte.
  const size_t tail = 1 + 2 * kSuffixBytes + kTempEnd.size();
  if (name.size() < 2 + tail || name.front() != '.' || !name.ends_with(kTempEnd)) return false;
  const std::string_view suffix = name.substr(name.size() - tail);
  if (suffix.front() != '.') return false;
  for (char c : suffix.substr(1, 2 * kSuffixBytes))
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

size_t RemoveAbandonedTempFiles(const fs::path& folder, std::string_view ofTarget) {
  const std::string head = ofTarget.empty() ? std::string() : "." + std::string(TempBase(ofTarget)) + ".";
  auto chosen = [&head](std::string_view name) {
    return IsSafeReplaceTempName(name) &&
           (head.empty() || (name.starts_with(head) && name.size() == head.size() + 2 * kSuffixBytes + kTempEnd.size()));
  };
  size_t removed = 0;
  // Read with readdir: std::filesystem's iterator ends the program when memory runs
  // out while it advances, where this only throws.
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
  if (!dir) return 0;
  while (const dirent* entry = ::readdir(dir.get())) {
    struct stat st;
    if (!chosen(entry->d_name) || ::fstatat(::dirfd(dir.get()), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(st.st_mode))
      continue;
    if (RemoveUnlessInUse(folder / entry->d_name)) ++removed;
  }
  return removed;
}

FileHandle CSafeReplace::Create(const fs::path& target) {
  Discard();
  if (target.filename().empty() || !MayBeReplaced(target)) return {};
  const fs::path folder = FolderOf(target);
  if (!NameFits(folder, target)) return {};
  struct stat st;
  const bool exists = ::lstat(target.c_str(), &st) == 0;
  const std::string base(TempBase(target.filename().native()));
  FileHandle file;
  fs::path temp;
  for (int attempt = 0; attempt < kNameAttempts && !file.IsOpen(); ++attempt) {
    temp = folder / ("." + base + "." + RandomSuffix() + std::string(kTempEnd));
    file = FileHandle::Open(temp, FileMode::CreateNew);
    if (!file.IsOpen()) {
      if (errno != EEXIST) return {};
      continue;
    }
    if (mark_.Mark(temp)) break;
    // Either another run's sweep removed the new file before it was marked (a new
    // name is tried), or it cannot be marked at all.
    const bool mine = NamesOpenFile(temp, file);
    file = FileHandle();
    if (mine) {
      ::unlink(temp.c_str());
      return {};
    }
  }
  if (!file.IsOpen()) return {};
  if (exists && S_ISREG(st.st_mode)) ::fchmod(file.Fd(), st.st_mode & 07777);
  // Held first (a move cannot fail): should the copy fail for memory, the file goes.
  temp_ = std::move(temp);
  target_ = target;
  return file;
}

bool CSafeReplace::Commit() {
  if (temp_.empty()) return false;
  // Before the rename: nothing after it may fail (memory) once the file is in place.
  const fs::path folder = FolderOf(target_);
  // What took the target's name meanwhile is kept as Create would have kept it.
  if (!SyncFile(temp_) || !MayBeReplaced(target_) || ::rename(temp_.c_str(), target_.c_str()) != 0) {
    Discard();
    return false;
  }
  temp_.clear();
  mark_.Release();
  SyncFolder(folder);
  target_.clear();
  return true;
}

void CSafeReplace::Discard() {
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
  target_.clear();
  mark_.Release();
}

}  // namespace tomelet
