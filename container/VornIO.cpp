/*
 * Implements IVornIO over a FileHandle. Each object is either a reader or a writer, fixed when
 * Attach takes the handle; every open path ends in Attach. Reads come from a 4096-byte buffer
 * refilled at the file pointer, so that pointer runs ahead of nReadPos by the unread bytes. Seek
 * relies on this to move inside the buffer without a system call. Writes skip the buffer, and
 * nWritePos is kept by counting.
 */
#include "container/VornIO.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>

using tomelet::FileHandle;
using tomelet::FileMode;

CVornIOWin::CVornIOWin() : pBuffer(new uint8_t[kBufferSize]) {}

CVornIOWin::~CVornIOWin() { hFile.Close(); }

std::unique_ptr<IVornIO> CVornIOWin::Create(const std::filesystem::path& path, bool write) {
  auto io = std::make_unique<CVornIOWin>();
  if (!(write ? io->OpenWrite(path) : io->OpenRead(path))) return nullptr;
  return io;
}

bool CVornIOWin::OpenRead(const std::filesystem::path& path) {
  Close();
  FileHandle f = FileHandle::Open(path, FileMode::Read);
  if (!f.IsOpen()) return false;
  return Attach(std::move(f), false);
}

bool CVornIOWin::OpenWrite(const std::filesystem::path& path) {
  Close();
  FileHandle f = FileHandle::Open(path, FileMode::CreateAlways);
  if (!f.IsOpen()) return false;
  return Attach(std::move(f), true);
}

// Positions start at the handle's current offset, not 0, so a handed-over descriptor keeps its
// place. In write mode the size stays 0 because GetSize asks the file instead.
bool CVornIOWin::Attach(FileHandle handle, bool write) {
  Close();
  if (!handle.IsOpen()) return false;
  int64_t pos = handle.Tell();
  int64_t size = write ? 0 : handle.Size();
  if (pos < 0 || size < 0) return false;
  hFile = std::move(handle);
  bWriteMode = write;
  nReadPos = nWritePos = pos;
  nFileSize = size;
  return true;
}

bool CVornIOWin::Read(void* buffer, uint32_t count) {
  if (bWriteMode || !hFile.IsOpen()) return false;
  if (count > 0 && buffer == nullptr) return false;
  auto* out = static_cast<uint8_t*>(buffer);
  for (;;) {
    uint32_t unread = nBufferFill - nBufferPos;
    if (count <= unread) {
      if (count > 0) std::memcpy(out, pBuffer.get() + nBufferPos, count);
      nBufferPos += count;
      nReadPos += count;
      return true;
    }
    if (unread > 0) {
      std::memcpy(out, pBuffer.get() + nBufferPos, unread);
      out += unread;
      count -= unread;
      nReadPos += unread;
    }
    // Reached only when the request outruns the buffer. For example, with 100 unread bytes and a
    // request of 5000, those 100 are copied first; the remaining 4900 is at least the buffer size,
    // so it goes straight to the caller's memory.
    EmptyBuffer();
    if (count >= nBufferSize) {
      int64_t n = hFile.Read(out, count);
      if (n > 0) nReadPos += n;
      return n == static_cast<int64_t>(count);
    }
    int64_t n = hFile.Read(pBuffer.get(), nBufferSize);
    // A short or failed refill ends the read; bytes already copied stay counted in nReadPos.
    if (n <= 0) return false;
    nBufferFill = static_cast<uint32_t>(n);
  }
}

bool CVornIOWin::Write(const void* buffer, uint32_t count) {
  if (!bWriteMode || !hFile.IsOpen()) return false;
  if (count == 0) return true;
  if (buffer == nullptr) return false;
  if (hFile.Write(buffer, count)) {
    nWritePos += count;
    return true;
  }
  // Count only what really reached the file.
  int64_t pos = hFile.Tell();
  if (pos >= 0) nWritePos = pos;
  return false;
}

int64_t CVornIOWin::Seek(int64_t offset, int origin) {
  if (!hFile.IsOpen()) return -1;
  int64_t base;
  switch (origin) {
    case 0: base = 0; break;
    case 1: base = bWriteMode ? nWritePos : nReadPos; break;
    case 2: base = GetSize(); break;
    default: return -1;
  }
  // From the end, the offset counts back: size 1000 and offset 10 give target 990. INT64_MIN has
  // no negation, so it becomes INT64_MAX, the nearest value.
  if (origin == 2) offset = offset == INT64_MIN ? INT64_MAX : -offset;
  int64_t target;
  if (base < 0 || __builtin_add_overflow(base, offset, &target) || target < 0) return -1;

  if (bWriteMode) {
    int64_t r = hFile.Seek(target, SEEK_SET);
    if (r < 0) return -1;
    nWritePos = r;
    return r;
  }
  if (origin == 1) {
    if (offset == 0) return nReadPos;
    // Short moves inside the buffer cost no system call.
    uint32_t unread = nBufferFill - nBufferPos;
    // Forward moves must stop strictly short of the buffer's end, and backward ones no further
    // back than its start. Anything else drops the buffer and seeks the file.
    if ((offset > 0 && offset < static_cast<int64_t>(unread)) ||
        (offset < 0 && offset >= -static_cast<int64_t>(nBufferPos))) {
      nBufferPos = static_cast<uint32_t>(static_cast<int64_t>(nBufferPos) + offset);
      nReadPos = target;
      return nReadPos;
    }
  }
  // The file pointer sits past the buffered bytes, not at nReadPos, so once the buffer is dropped
  // the move has to be an absolute seek.
  EmptyBuffer();
  int64_t r = hFile.Seek(target, SEEK_SET);
  if (r < 0) {
    hFile.Seek(nReadPos, SEEK_SET);  // keep the file pointer where the position says
    return -1;
  }
  nReadPos = r;
  return r;
}

int64_t CVornIOWin::Tell() { return bWriteMode ? nWritePos : nReadPos; }

int64_t CVornIOWin::GetSize() {
  if (bWriteMode) return hFile.Size();
  return nFileSize;
}

bool CVornIOWin::Reserve(uint32_t) { return true; }

bool CVornIOWin::Close() {
  bool ok = hFile.Close();
  EmptyBuffer();
  bWriteMode = false;
  return ok;
}

bool CVornIOWin::IsEOF() { return nReadPos == nFileSize; }

bool CVornIOWin::SetFileTime(int64_t unixSeconds) {
  if (!bWriteMode || !hFile.IsOpen()) return false;
  uint64_t ft = tomelet::FileTimeFromUnix(static_cast<time_t>(unixSeconds));
  if (ft == 0) return false;  // before 1601: not representable
  return hFile.SetTimes(0, ft);
}

std::optional<uint64_t> CVornIOWin::GetLastWriteTime() const {
  auto times = hFile.GetTimes();
  if (!times) return std::nullopt;
  return times->lastWrite;
}

bool CVornIOWin::Flush() {
  if (!hFile.IsOpen()) return false;
  return ::fsync(hFile.Fd()) == 0;
}
