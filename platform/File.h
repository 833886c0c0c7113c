#pragma once
// A POSIX file descriptor that closes itself, with 64-bit positions throughout.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>

#include "platform/FileTime.h"

namespace tomelet {

enum class FileMode {
  Read,          // existing file, read only
  ReadWrite,     // existing file, read and write
  CreateAlways,  // create or truncate, read and write
  CreateNew,     // fail if the file exists, read and write
};

class FileHandle {
 public:
  FileHandle() = default;
  explicit FileHandle(int fd) : fd_(fd) {}
  ~FileHandle() { Close(); }
  FileHandle(FileHandle&& other) noexcept : fd_(other.Release()) {}
  FileHandle& operator=(FileHandle&& other) noexcept;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;

  // Opens with O_CLOEXEC; mode 0644 for new files. Returns an invalid handle
  // and leaves errno set on failure.
  static FileHandle Open(const std::filesystem::path& path, FileMode mode);

  bool IsOpen() const { return fd_ >= 0; }
  int Fd() const { return fd_; }
  int Release() { int fd = fd_; fd_ = -1; return fd; }
  // Returns false when close() reported an error (data may not have reached the disk).
  bool Close();

  // Reads up to size bytes at the current position; retries on EINTR and short reads
  // until size bytes or the end. Returns the count, or -1 on error.
  int64_t Read(void* buffer, size_t size);
  // Writes all of size bytes or fails; false on any error (disk full included).
  bool Write(const void* data, size_t size);
  // Positional read; does not move the file position. Count or -1.
  int64_t ReadAt(uint64_t offset, void* buffer, size_t size);

  // origin: SEEK_SET, SEEK_CUR or SEEK_END. Returns the new position, or -1.
  int64_t Seek(int64_t offset, int origin);
  int64_t Tell();
  // Size of the file, or -1.
  int64_t Size() const;

  std::optional<FileTimes> GetTimes() const;
  // Times of 0 leave that time unchanged.
  bool SetTimes(uint64_t lastAccess, uint64_t lastWrite);

 private:
  int fd_ = -1;
};

}  // namespace tomelet
