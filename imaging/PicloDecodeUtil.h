#pragma once
// Small helpers shared by the format decoders: fixed-endian field access and reads that
// refuse to walk past the end of the stream.

#include <cstdint>
#include <cstring>

#include "imaging/PicloIO.h"

namespace tomelet {

inline uint16_t GetLE16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t GetLE32(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline uint16_t GetBE16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
inline uint32_t GetBE32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}

inline bool ReadByte(IPicloIO* io, uint8_t& value) { return io->Read(&value, 1); }

// Bytes from the current position to the end; 0 when the stream cannot say.
inline uint32_t BytesLeft(IPicloIO* io) {
  int32_t size = io->GetSize();
  int32_t pos = io->Tell();
  if (size < 0 || pos < 0 || pos > size) return 0;
  return static_cast<uint32_t>(size - pos);
}

// Moves forward by count bytes; false (position unchanged) when that passes the end.
inline bool SkipBytes(IPicloIO* io, uint32_t count) {
  if (count == 0) return true;
  if (count > BytesLeft(io)) return false;
  return io->Seek(static_cast<int32_t>(count), 1) >= 0;
}

// A JP2 box's header at pos: its type, its whole length (a length of 0 runs to limit)
// and the header's own size (16 with a 64-bit length). False when it cannot be read or
// is shorter than its own header.
struct SJp2Box {
  uint8_t type[4];
  uint64_t length;
  uint32_t header;
  bool Is(const char (&name)[5]) const { return std::memcmp(type, name, 4) == 0; }
  // Palette, component mapping and channel definitions: the JPEG 2000 library applies
  // them only when it decodes the whole picture.
  bool Reshapes() const { return Is("pclr") || Is("cmap") || Is("cdef"); }
};

inline bool ReadJp2Box(IPicloIO* io, uint64_t pos, uint64_t limit, SJp2Box* box) {
  uint8_t b[16];
  if (pos > 0x7FFFFFFFu || io->Seek(static_cast<int32_t>(pos), 0) < 0 || !io->Read(b, 8)) return false;
  std::memcpy(box->type, b + 4, 4);
  box->length = GetBE32(b);
  box->header = 8;
  if (box->length == 1) {
    if (!io->Read(b + 8, 8)) return false;
    box->length = (uint64_t{GetBE32(b + 8)} << 32) | GetBE32(b + 12);
    box->header = 16;
  }
  if (box->length == 0) box->length = limit - pos;
  return box->length >= box->header;
}

}  // namespace tomelet
