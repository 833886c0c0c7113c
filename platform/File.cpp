/*
 * Wraps POSIX descriptor calls for FileHandle. Every method that touches fd_ first checks for -1,
 * setting EBADF where it reports through errno. Read, Write and ReadAt loop over short transfers
 * and retry on EINTR, so callers see either the full count, end of file, or a real error. Moves
 * hand the descriptor over through Release, which leaves the source at -1, and Close resets fd_ so
 * the destructor's later Close does nothing.
 */
#include "platform/File.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tomelet {

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  // Without this guard a self-move would close the descriptor, and Release would then hand back
  // -1, losing the file.
  if (this != &other) {
    Close();
    fd_ = other.Release();
  }
  return *this;
}

FileHandle FileHandle::Open(const std::filesystem::path& path, FileMode mode) {
  int flags = O_CLOEXEC;
  switch (mode) {
    case FileMode::Read: flags |= O_RDONLY; break;
    case FileMode::ReadWrite: flags |= O_RDWR; break;
    case FileMode::CreateAlways: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
    case FileMode::CreateNew: flags |= O_RDWR | O_CREAT | O_EXCL; break;
  }
  int fd;
  do {
    // The 0644 mode only matters when O_CREAT is set, and the process umask still narrows it.
    fd = ::open(path.c_str(), flags, 0644);
  } while (fd < 0 && errno == EINTR);
  return FileHandle(fd);
}

bool FileHandle::Close() {
  if (fd_ < 0) return true;
  int rc = ::close(fd_);
  // The descriptor is forgotten even when close fails, so a second Close or the destructor returns
  // true without closing again.
  fd_ = -1;
  return rc == 0;
}

int64_t FileHandle::Read(void* buffer, size_t size) {
  if (fd_ < 0) { errno = EBADF; return -1; }
  auto* p = static_cast<unsigned char*>(buffer);
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::read(fd_, p + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    // End of file stops early: with 10 bytes left and size 100, Read returns 10.
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<int64_t>(done);
}

bool FileHandle::Write(const void* data, size_t size) {
  if (fd_ < 0) { errno = EBADF; return false; }
  auto* p = static_cast<const unsigned char*>(data);
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::write(fd_, p + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A write that moves nothing would otherwise loop forever, so it fails as EIO.
    if (n == 0) { errno = EIO; return false; }
    done += static_cast<size_t>(n);
  }
  return true;
}

int64_t FileHandle::ReadAt(uint64_t offset, void* buffer, size_t size) {
  if (fd_ < 0) { errno = EBADF; return -1; }
  auto* p = static_cast<unsigned char*>(buffer);
  size_t done = 0;
  while (done < size) {
    // The offset advances by done, so a short pread resumes exactly where it stopped.
    ssize_t n = ::pread(fd_, p + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<int64_t>(done);
}

int64_t FileHandle::Seek(int64_t offset, int origin) {
  if (fd_ < 0) { errno = EBADF; return -1; }
  off_t r = ::lseek(fd_, static_cast<off_t>(offset), origin);
  return r < 0 ? -1 : static_cast<int64_t>(r);
}

int64_t FileHandle::Tell() { return Seek(0, SEEK_CUR); }

int64_t FileHandle::Size() const {
  if (fd_ < 0) { errno = EBADF; return -1; }
  struct stat st;
  if (::fstat(fd_, &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

std::optional<FileTimes> FileHandle::GetTimes() const {
  struct stat st;
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return std::nullopt;
  FileTimes t;
  // Linux keeps no creation time in struct stat; the status-change time is the closest.
  t.creation = FileTimeFromTimespec(st.st_ctim);
  t.lastAccess = FileTimeFromTimespec(st.st_atim);
  t.lastWrite = FileTimeFromTimespec(st.st_mtim);
  return t;
}

bool FileHandle::SetTimes(uint64_t lastAccess, uint64_t lastWrite) {
  if (fd_ < 0) { errno = EBADF; return false; }
  struct timespec ts[2];
  // Zero maps to UTIME_OMIT, so futimens leaves that time as it is.
  ts[0] = lastAccess ? TimespecFromFileTime(lastAccess) : timespec{0, UTIME_OMIT};
  ts[1] = lastWrite ? TimespecFromFileTime(lastWrite) : timespec{0, UTIME_OMIT};
  return ::futimens(fd_, ts) == 0;
}

}  // namespace tomelet
