#pragma once
// The container writer's byte stream: 64-bit positions; every failure is reported
// through the result only (false, or -1 for a position).

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include "platform/File.h"

class IVornIO {
 public:
  virtual ~IVornIO() = default;
  // True only when all count bytes were read.
  virtual bool Read(void* buffer, uint32_t count) = 0;
  // True only when all count bytes were written.
  virtual bool Write(const void* buffer, uint32_t count) = 0;
  // origin 0: from the beginning; 1: from the current position; 2: the size minus
  // offset (a positive offset counts back from the end). The new position, or -1
  // when the move failed (the position is then unchanged).
  virtual int64_t Seek(int64_t offset, int origin) = 0;
  virtual int64_t Tell() = 0;
  virtual int64_t GetSize() = 0;
  virtual bool Reserve(uint32_t size) = 0;
  virtual bool Close() = 0;
  // The read position has reached the size.
  virtual bool IsEOF() = 0;
  // Last-write time, in seconds since 1970-01-01 UTC, of a stream open for writing.
  virtual bool SetFileTime(int64_t unixSeconds) = 0;
};

// How a page chunk opens its file: a stream, or null when the file cannot be opened.
using VornCreateIOFn = std::unique_ptr<IVornIO> (*)(const std::filesystem::path& path, bool write);

// A file stream: reads go through a 4096-byte buffer (reads of 4096 bytes or more
// go straight to the caller's memory), writes go straight to the file.
class CVornIOWin : public IVornIO {
 public:
  static constexpr uint32_t kBufferSize = 4096;

  CVornIOWin();
  ~CVornIOWin() override;
  CVornIOWin(const CVornIOWin&) = delete;
  CVornIOWin& operator=(const CVornIOWin&) = delete;

  // Opened for writing when write is true, else for reading; null when the open fails.
  static std::unique_ptr<IVornIO> Create(const std::filesystem::path& path, bool write);

  // An existing file, for reading; takes its size at the open.
  bool OpenRead(const std::filesystem::path& path);
  // Creates the file, or empties an existing one, for writing.
  bool OpenWrite(const std::filesystem::path& path);
  // Takes over a descriptor the caller opened (the safe-write target uses it).
  bool Attach(tomelet::FileHandle handle, bool write);

  bool Read(void* buffer, uint32_t count) override;
  bool Write(const void* buffer, uint32_t count) override;
  int64_t Seek(int64_t offset, int origin) override;
  int64_t Tell() override;
  // In read mode the size taken at the open; in write mode the file's present size.
  int64_t GetSize() override;
  bool Reserve(uint32_t size) override;
  // False when the system reported an error on close (written data may be lost).
  bool Close() override;
  bool IsEOF() override;
  bool SetFileTime(int64_t unixSeconds) override;

  // Last-write time of the open file as a FILETIME.
  std::optional<uint64_t> GetLastWriteTime() const;
  // Forces written data to the disk (fsync).
  bool Flush();

 private:
  void EmptyBuffer() { nBufferFill = 0; nBufferPos = 0; }

  tomelet::FileHandle hFile;
  std::unique_ptr<uint8_t[]> pBuffer;
  uint32_t nBufferSize = kBufferSize;
  uint32_t nBufferFill = 0;
  uint32_t nBufferPos = 0;
  int64_t nReadPos = 0;
  int64_t nWritePos = 0;
  int64_t nFileSize = 0;
  bool bWriteMode = false;
};
