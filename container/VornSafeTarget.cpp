#include "container/VornSafeTarget.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/File.h"
#include "platform/Guid.h"

namespace {

// Keeps the temporary name within the 255-byte limit of a file name.
constexpr size_t kMaxBaseName = 200;
constexpr int kNameAttempts = 16;

std::string RandomSuffix() {
  tomelet::Guid g;
  tomelet::NewGuid(g);
  static const char kHex[] = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < 6; ++i) {
    s += kHex[g.bytes[i] >> 4];
    s += kHex[g.bytes[i] & 15];
  }
  return s;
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
  tomelet::FileHandle file;
  std::filesystem::path temp;
  for (int attempt = 0; attempt < kNameAttempts && !file.IsOpen(); ++attempt) {
    temp = folder / ("." + base + "." + RandomSuffix() + ".part");
    file = tomelet::FileHandle::Open(temp, tomelet::FileMode::CreateNew);
    if (!file.IsOpen() && errno != EEXIST) return false;
  }
  if (!file.IsOpen()) return false;

  // A replaced book keeps the permissions of the old one.
  struct stat st;
  if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::fchmod(file.Fd(), st.st_mode & 07777);

  auto io = std::make_unique<CVornIOWin>();
  if (!io->Attach(std::move(file), true)) {
    ::unlink(temp.c_str());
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
  SyncFolder(target_.parent_path().empty() ? std::filesystem::path(".") : target_.parent_path());
  target_.clear();
  return true;
}

void CVornSafeTarget::Rollback() {
  io_.reset();
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
  target_.clear();
}
