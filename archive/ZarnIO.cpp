/*
 * Implements the archive's file stream: a file either read through a 2048-byte buffer at a tracked
 * logical position, or written straight through without buffering. Read serves bytes from the
 * buffer, refills it with a positioned read at nPosition when it runs short, and reads large
 * remainders directly into the caller's memory. Seek moves inside the buffered bytes when it can
 * and otherwise empties the buffer, so the next Read refills from the new position. Each Open
 * first closes any file already open, and Close resets the mode, buffer and name.
 */
#include "archive/ZarnIO.h"

#include <cstring>

#include "platform/FileTime.h"
#include "platform/Path.h"
#include "platform/Text.h"

CZarnBuffFileIO::CZarnBuffFileIO() : pBuffer(new uint8_t[kBufferSize]) {}

CZarnBuffFileIO::~CZarnBuffFileIO() { Close(); }

bool CZarnBuffFileIO::OpenRead(const std::filesystem::path& path) {
  Close();
  hFile = tomelet::FileHandle::Open(path, tomelet::FileMode::Read);
  if (!hFile.IsOpen()) return false;
  int64_t size = hFile.Size();
  // A negative size means the size query failed; the handle is closed so the object stays closed.
  if (size < 0) {
    hFile.Close();
    return false;
  }
  bWriteMode = false;
  nFileSize = size;
  nPosition = 0;
  EmptyBuffer();
  pFileName = tomelet::Utf16FromPath(path);
  return true;
}

bool CZarnBuffFileIO::OpenRead(const char16_t* path) {
  if (!path) return false;
  return OpenRead(tomelet::PathFromUtf16(path));
}

bool CZarnBuffFileIO::OpenRead(const char* path) {
  if (!path || !OpenRead(std::filesystem::path(path))) return false;
  // Replaces the name derived from the path with the caller's bytes decoded as the system code
  // page.
  pFileName = tomelet::AnsiToUtf16(path);
  return true;
}

bool CZarnBuffFileIO::OpenWrite(const std::filesystem::path& path) {
  Close();
  hFile = tomelet::FileHandle::Open(path, tomelet::FileMode::CreateAlways);
  if (!hFile.IsOpen()) return false;
  bWriteMode = true;
  nPosition = 0;
  EmptyBuffer();
  pFileName = tomelet::Utf16FromPath(path);
  return true;
}

bool CZarnBuffFileIO::OpenWrite(const char16_t* path) {
  if (!path) return false;
  return OpenWrite(tomelet::PathFromUtf16(path));
}

bool CZarnBuffFileIO::Read(void* buffer, uint32_t count) {
  if (!hFile.IsOpen() || bWriteMode) return false;
  auto* out = static_cast<uint8_t*>(buffer);
  uint32_t rest = count;
  for (;;) {
    uint32_t avail = nBufferFill - nBufferPos;
    // Example: buffer filled 2048, position 2000, asked for 100: 48 bytes are copied, the buffer
    // is emptied, and the remaining 52 are met by a refill.
    if (rest <= avail) {
      if (rest) std::memcpy(out, pBuffer.get() + nBufferPos, rest);
      nBufferPos += rest;
      nPosition += rest;
      return true;
    }
    if (avail > 0) {
      std::memcpy(out, pBuffer.get() + nBufferPos, avail);
      out += avail;
      rest -= avail;
      nPosition += avail;
      EmptyBuffer();
    }
    // A seek that failed leaves the position at -1, so every read fails until the next successful
    // seek.
    if (nPosition < 0) return false;
    if (rest < nBufferSize) {
      int64_t got = hFile.ReadAt(static_cast<uint64_t>(nPosition), pBuffer.get(), nBufferSize);
      // At end of file or on error, bytes already copied stay in the caller's buffer and nPosition
      // stays advanced past them.
      if (got <= 0) return false;
      nBufferFill = static_cast<uint32_t>(got);
      nBufferPos = 0;
      continue;
    }
    // Large reads bypass the buffer.
    int64_t got = hFile.ReadAt(static_cast<uint64_t>(nPosition), out, rest);
    // Unlike the buffered path, a short direct read is a failure.
    if (got != static_cast<int64_t>(rest)) return false;
    nPosition += rest;
    return true;
  }
}

bool CZarnBuffFileIO::Write(const void* buffer, uint32_t count) {
  if (!hFile.IsOpen() || !bWriteMode) return false;
  return hFile.Write(buffer, count);
}

int64_t CZarnBuffFileIO::Seek(int64_t offset, int origin) {
  if (bWriteMode) return -1;
  switch (origin) {
    case 0:
      nPosition = offset;
      EmptyBuffer();
      break;
    case 1: {
      if (offset == 0) return nPosition;
      int64_t avail = nBufferFill - nBufferPos;
      // An offset equal to avail lands just past the buffered bytes, so it falls through and
      // empties the buffer.
      if (offset > 0 && offset < avail) {
        nBufferPos += static_cast<uint32_t>(offset);
        nPosition += offset;
        return nPosition;
      }
      // INT64_MIN is excluded because negating it overflows.
      if (offset < 0 && offset != INT64_MIN && -offset <= static_cast<int64_t>(nBufferPos)) {
        nBufferPos -= static_cast<uint32_t>(-offset);
        nPosition += offset;
        return nPosition;
      }
      // Hostile offsets must not overflow the position.
      if (__builtin_add_overflow(nPosition, offset, &nPosition)) nPosition = -1;
      EmptyBuffer();
      break;
    }
    case 2:
      // Origin 2 is the size minus the offset, so Seek(4, 2) lands four bytes before the end.
      if (__builtin_sub_overflow(GetSize(), offset, &nPosition)) nPosition = -1;
      EmptyBuffer();
      break;
    default:
      break;
  }
  return nPosition;
}

int64_t CZarnBuffFileIO::Tell() { return bWriteMode ? -1 : nPosition; }

int64_t CZarnBuffFileIO::GetSize() { return nFileSize; }

bool CZarnBuffFileIO::Reserve(uint32_t) { return true; }

bool CZarnBuffFileIO::Close() {
  // close() of a written file can be the first to report that data did not reach the disk.
  bool closed = hFile.Close();
  EmptyBuffer();
  bWriteMode = false;
  pFileName.clear();
  return closed;
}

// Compares the logical position, so a seek past the end is not end of file.
bool CZarnBuffFileIO::IsEOF() { return nPosition == nFileSize; }

bool CZarnBuffFileIO::SetFileTime(int64_t time) {
  if (!hFile.IsOpen() || !bWriteMode) return false;
  uint64_t fileTime = tomelet::FileTimeFromUnix(static_cast<time_t>(time));
  // 0 means "leave unchanged" to SetTimes; a time at 1601 or before cannot be stored.
  if (fileTime == 0) return false;
  return hFile.SetTimes(0, fileTime);
}
