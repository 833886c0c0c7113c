#include "container/VornSafeTarget.h"

#include <cerrno>
#include <cstdio>
#include <string_view>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/File.h"
#include "platform/Guid.h"

namespace {

// Keeps the temporary name within the 255-byte limit of a file name.
constexpr size_t kMaxBaseName = 200;
constexpr int kNameAttempts = 16;

constexpr size_t kSuffixBytes = 6;
constexpr std::string_view kTempEnd = ".part";

std::string RandomSuffix() {
  tomelet::Guid g;
  tomelet::NewGuid(g);
  static const char kHex[] = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < kSuffixBytes; ++i) {
    s += kHex[g.bytes[i] >> 4];
    s += kHex[g.bytes[i] & 15];
  }
  return s;
}

// True for a temporary name of the book whose name begins with base:
// "." base "." suffix ".part".
bool IsTempNameOf(std::string_view name, const std::string& base) {
  const std::string head = "." + base + ".";
  if (name.size() != head.size() + 2 * kSuffixBytes + kTempEnd.size() || !name.starts_with(head) ||
      !name.ends_with(kTempEnd))
    return false;
  for (char c : name.substr(head.size(), 2 * kSuffixBytes))
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// Temporary files of this book that a killed process left behind.
void RemoveLeftovers(const std::filesystem::path& folder, const std::string& base) {
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code typeEc;
    if (it->symlink_status(typeEc).type() == std::filesystem::file_type::regular &&
        IsTempNameOf(it->path().filename().string(), base))
      tomelet::RemoveUnlessInUse(it->path());
  }
}

bool NamesOpenFile(const std::filesystem::path& path, const tomelet::FileHandle& file) {
  struct stat named, opened;
  return ::lstat(path.c_str(), &named) == 0 && ::fstat(file.Fd(), &opened) == 0 && named.st_dev == opened.st_dev &&
         named.st_ino == opened.st_ino;
}

void SyncFolder(const std::filesystem::path& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  // Best effort: the book is already in place; this only hurries the rename to disk.
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

CVornSafeTarget::~CVornSafeTarget() { Rollback(); }

bool CVornSafeTarget::Open(const std::filesystem::path& target) {
  Rollback();
  if (target.filename().empty()) return false;
  std::error_code ec;
  if (std::filesystem::is_directory(target, ec)) return false;

  std::filesystem::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  std::string base = target.filename().string().substr(0, kMaxBaseName);
  RemoveLeftovers(folder, base);
  tomelet::FileHandle file;
  std::filesystem::path temp;
  for (int attempt = 0; attempt < kNameAttempts && !file.IsOpen(); ++attempt) {
    temp = folder / ("." + base + "." + RandomSuffix() + std::string(kTempEnd));
    file = tomelet::FileHandle::Open(temp, tomelet::FileMode::CreateNew);
    if (!file.IsOpen()) {
      if (errno != EEXIST) return false;
      continue;
    }
    if (mark_.Mark(temp)) break;
    // Either another run's sweep removed the new file before it was marked (a new
    // name is tried), or it cannot be marked at all.
    bool mine = NamesOpenFile(temp, file);
    file = tomelet::FileHandle();
    if (mine) {
      ::unlink(temp.c_str());
      return false;
    }
  }
  if (!file.IsOpen()) return false;

  // A replaced book keeps the permissions of the old one.
  struct stat st;
  if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::fchmod(file.Fd(), st.st_mode & 07777);

  auto io = std::make_unique<CVornIOWin>();
  if (!io->Attach(std::move(file), true)) {
    ::unlink(temp.c_str());
    mark_.Release();
    return false;
  }
  target_ = target;
  temp_ = temp;
  io_ = std::move(io);
  return true;
}

IVornIO* CVornSafeTarget::GetIO() { return io_.get(); }

bool CVornSafeTarget::Commit() {
  if (!io_) return false;
  bool ok = io_->Flush();
  ok = io_->Close() && ok;
  if (!ok || ::rename(temp_.c_str(), target_.c_str()) != 0) {
    Rollback();
    return false;
  }
  io_.reset();
  temp_.clear();
  mark_.Release();
  SyncFolder(target_.parent_path().empty() ? std::filesystem::path(".") : target_.parent_path());
  target_.clear();
  return true;
}

void CVornSafeTarget::Rollback() {
  io_.reset();
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
  target_.clear();
  mark_.Release();
}
