/*
 * Two byte streams with 32-bit positions: one reads a caller's file through a fixed buffer and
 * writes straight to it, the other reads and grows a byte vector. Both turn an offset and origin
 * into a position through SeekTarget, and both treat a negative position as a dead stream on which
 * reads and writes fail until a Seek lands somewhere valid.
 */
#include "imaging/PicloIO.h"

#include <unistd.h>

#include <cstring>

#include "platform/File.h"

namespace {

constexpr int64_t kMaxPosition = INT32_MAX;

// New position for a seek, or -1 when it cannot be expressed in 32 bits.
int32_t SeekTarget(int64_t current, int64_t size, int32_t offset, int origin) {
  int64_t target = current;
  switch (origin) {
    case 0:
      target = offset;
      break;
    case 1:
      target = current + offset;
      break;
    case 2:
      target = size - offset;
      break;
    default:
      break;
  }
  return target < 0 || target > kMaxPosition ? -1 : static_cast<int32_t>(target);
}

}  // namespace

bool CPicloBuffFileIO::Read(void* buffer, uint32_t count) {
  if (nPos < 0) return false;
  // Positions stay within 32 bits: a read that would carry past them fails unread.
  if (int64_t{nPos} + count > kMaxPosition) return false;
  auto* dest = static_cast<uint8_t*>(buffer);
  for (;;) {
    uint32_t available = nBufLen - nBufPos;
    if (count <= available) {
      std::memcpy(dest, byBuffer + nBufPos, count);
      nBufPos += count;
      nPos += static_cast<int32_t>(count);
      return true;
    }
    if (available > 0) {
      std::memcpy(dest, byBuffer + nBufPos, available);
      dest += available;
      count -= available;
      nPos += static_cast<int32_t>(available);
    }
    // The buffer is spent. A remainder of a whole buffer or more skips it and reads straight into
    // the caller's memory, while a smaller one refills the buffer and goes round again.
    nBufLen = nBufPos = 0;
    if (count >= kBufferSize) break;
    int64_t got = file_.Read(byBuffer, kBufferSize);
    if (got <= 0) return false;
    nBufLen = static_cast<uint32_t>(got);
  }
  int64_t got = file_.Read(dest, count);
  if (got < 0) return false;
  // The direct read leaves the buffer's bookkeeping behind, so nPos is taken from the file's own
  // position.
  int64_t now = file_.Tell();
  if (now >= 0 && now <= kMaxPosition) nPos = static_cast<int32_t>(now);
  return got == count;
}

bool CPicloBuffFileIO::Write(const void* buffer, uint32_t count) {
  if (nPos < 0 || int64_t{nPos} + count > kMaxPosition) return false;
  if (!file_.Write(buffer, count)) return false;
  nPos += static_cast<int32_t>(count);
  return true;
}

int32_t CPicloBuffFileIO::Seek(int32_t offset, int origin) {
  // Any seek drops the buffered bytes, so the next read refills from the new file position.
  nBufLen = nBufPos = 0;
  int64_t size = origin == 2 ? file_.Size() : 0;
  int32_t target = origin == 2 && size < 0 ? -1 : SeekTarget(nPos, size, offset, origin);
  if (target >= 0 && file_.Seek(target, SEEK_SET) != target) target = -1;
  nPos = target;
  return nPos;
}

int32_t CPicloBuffFileIO::GetSize() {
  int64_t size = file_.Size();
  nSize = size < 0 || size > kMaxPosition ? -1 : static_cast<int32_t>(size);
  return nSize;
}

CPicloMemoryIO::CPicloMemoryIO(const void* data, size_t size)
    : data_(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size) {}

bool CPicloMemoryIO::Read(void* buffer, uint32_t count) {
  if (pos_ < 0) return false;
  size_t size = data_.size();
  size_t start = static_cast<size_t>(pos_);
  // A position past the end reads nothing and fails unless count is 0, and the position stays
  // where it was.
  size_t available = start < size ? size - start : 0;
  size_t n = count < available ? count : available;
  if (n > 0) std::memcpy(buffer, data_.data() + start, n);
  pos_ += static_cast<int32_t>(n);
  return n == count;
}

bool CPicloMemoryIO::Write(const void* buffer, uint32_t count) {
  if (pos_ < 0) return false;
  size_t end = static_cast<size_t>(pos_) + count;
  if (end > static_cast<size_t>(kMaxPosition) || end > limit_) return false;
  // A write past the end zero-fills the gap: with 4 bytes of data, pos_ 10 and count 2, the data
  // grows to 12 bytes, and bytes 4 to 9 are zero.
  if (end > data_.size()) data_.resize(end, 0);
  if (count > 0) std::memcpy(data_.data() + pos_, buffer, count);
  pos_ = static_cast<int32_t>(end);
  return true;
}

int32_t CPicloMemoryIO::Seek(int32_t offset, int origin) {
  pos_ = SeekTarget(pos_, static_cast<int64_t>(data_.size()), offset, origin);
  return pos_;
}

int32_t CPicloMemoryIO::GetSize() {
  return data_.size() > static_cast<size_t>(kMaxPosition) ? -1 : static_cast<int32_t>(data_.size());
}
