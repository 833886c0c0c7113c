#pragma once
// The byte stream every decoder reads and the JPEG XR encoder writes, with 32-bit
// positions. Seek origins: 0 from the start, 1 from the current position, 2 as the
// size minus the offset. A position that cannot be reached (negative, or beyond
// 0x7FFFFFFF) makes Seek return -1 and leaves the stream at -1, where every read fails.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tomelet {
class FileHandle;
}

class IPicloIO {
 public:
  virtual ~IPicloIO() = default;
  // True only when all count bytes were delivered; a short read still delivers and
  // counts the bytes that were there.
  virtual bool Read(void* buffer, uint32_t count) = 0;
  virtual bool Write(const void* buffer, uint32_t count) = 0;
  virtual int32_t Seek(int32_t offset, int origin) = 0;
  virtual int32_t Tell() = 0;
  // -1 for a stream of 2 GiB or more, which 32-bit positions cannot address.
  virtual int32_t GetSize() = 0;
};

// Over a caller's open file, which it neither closes nor flushes. Reads go through a
// 4096-byte buffer; writes go straight to the file. A stream serves either reading or
// writing. It assumes the file's own position is 0 when the stream is made.
class CPicloBuffFileIO : public IPicloIO {
 public:
  static constexpr uint32_t kBufferSize = 4096;

  explicit CPicloBuffFileIO(tomelet::FileHandle& file) : file_(file) {}

  bool Read(void* buffer, uint32_t count) override;
  bool Write(const void* buffer, uint32_t count) override;
  int32_t Seek(int32_t offset, int origin) override;
  int32_t Tell() override { return nPos; }
  int32_t GetSize() override;

 private:
  tomelet::FileHandle& file_;
  uint8_t byBuffer[kBufferSize];
  uint32_t nBufLen = 0;
  uint32_t nBufPos = 0;
  int32_t nPos = 0;
  int32_t nSize = -1;
};

// A stream over bytes in memory, for tests, the fuzzer and in-memory encodes. Writes
// past the end grow it (with zeros in any gap) up to an optional limit, beyond which a
// write fails as on a full disk.
class CPicloMemoryIO : public IPicloIO {
 public:
  CPicloMemoryIO() = default;
  CPicloMemoryIO(const void* data, size_t size);

  bool Read(void* buffer, uint32_t count) override;
  bool Write(const void* buffer, uint32_t count) override;
  int32_t Seek(int32_t offset, int origin) override;
  int32_t Tell() override { return pos_; }
  int32_t GetSize() override;

  void SetWriteLimit(size_t limit) { limit_ = limit; }
  const std::vector<uint8_t>& Data() const { return data_; }

 private:
  std::vector<uint8_t> data_;
  int32_t pos_ = 0;
  size_t limit_ = SIZE_MAX;
};
