#pragma once
// The archive reader's byte stream. Positions, offsets and sizes are signed 64-bit.
// Seek origins: 0 from the start, 1 from the current position, 2 as the size minus
// the offset (a positive offset counts back from the end). No operation throws; every
// failure is a false (or -1) result and the object stays usable.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/File.h"

class IZarnIO {
 public:
  virtual ~IZarnIO() = default;
  // Delivers exactly count bytes or returns false.
  virtual bool Read(void* buffer, uint32_t count) = 0;
  virtual bool Write(const void* buffer, uint32_t count) = 0;
  virtual int64_t Seek(int64_t offset, int origin) = 0;
  virtual int64_t Tell() = 0;
  virtual int64_t GetSize() = 0;
  // Called with an entry's size before it is extracted into the stream.
  virtual bool Reserve(uint32_t size) = 0;
  virtual bool Close() = 0;
  virtual bool IsEOF() = 0;
  // time: seconds since 1970-01-01 UTC; sets the last-write time.
  virtual bool SetFileTime(int64_t time) = 0;
};

// A file opened either for reading, through a 2048-byte buffer, or for writing,
// unbuffered (an existing file is truncated). Reads go to the logical position with
// pread, so a seek before the start or past the end simply makes the next read fail.
class CZarnBuffFileIO final : public IZarnIO {
 public:
  static constexpr uint32_t kBufferSize = 2048;

  CZarnBuffFileIO();
  ~CZarnBuffFileIO() override;
  CZarnBuffFileIO(const CZarnBuffFileIO&) = delete;
  CZarnBuffFileIO& operator=(const CZarnBuffFileIO&) = delete;

  // UTF-16 path. Closes an open file first; false leaves the object closed.
  bool OpenRead(const char16_t* path);
  // Path in the system's multibyte encoding (bytes as the file system takes them).
  bool OpenRead(const char* path);
  bool OpenWrite(const char16_t* path);
  bool OpenRead(const std::filesystem::path& path);
  bool OpenWrite(const std::filesystem::path& path);

  bool Read(void* buffer, uint32_t count) override;
  bool Write(const void* buffer, uint32_t count) override;
  int64_t Seek(int64_t offset, int origin) override;
  int64_t Tell() override;
  int64_t GetSize() override;
  bool Reserve(uint32_t size) override;
  bool Close() override;
  bool IsEOF() override;
  bool SetFileTime(int64_t time) override;

  bool IsOpen() const { return hFile.IsOpen(); }
  const std::u16string& FileName() const { return pFileName; }

 private:
  void EmptyBuffer() { nBufferFill = nBufferPos = 0; }

  tomelet::FileHandle hFile;
  std::unique_ptr<uint8_t[]> pBuffer;
  uint32_t nBufferSize = kBufferSize;
  uint32_t nBufferFill = 0;
  uint32_t nBufferPos = 0;
  int64_t nPosition = 0;
  int64_t nFileSize = 0;
  bool bWriteMode = false;
  std::u16string pFileName;
};
