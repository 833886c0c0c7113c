#pragma once
// Small helpers shared by the format decoders: fixed-endian field access and reads that
// refuse to walk past the end of the stream.

#include <cstdint>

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

}  // namespace tomelet
