#pragma once
// CRC-32 of the page data stored in each page record (the ZIP/PNG/zlib CRC:
// reflected polynomial 0xEDB88320, complemented on entry and return).

#include <cstdint>

// Continues a running CRC over length more bytes: feeding the blocks of a page in
// order, starting from crc 0, gives the CRC of the whole page. A null data pointer
// gives 0; a length of 0 gives crc unchanged.
uint32_t VornCrc32(const uint8_t* data, uint32_t length, uint32_t crc);

namespace tomelet {

// The ways VornCrc32 can compute, all giving the same values: zlib's table loop,
// and carry-less multiplication over 128-bit or (AVX-512) 512-bit registers. For
// tests and benchmarks; VornCrc32 picks the fastest the processor has.
enum class CrcPath { Table, Folded, FoldedWide };
bool CrcPathAvailable(CrcPath path);
// VornCrc32 on the given path (falling back to the table loop for blocks too short
// for it); the path must be available.
uint32_t VornCrc32On(CrcPath path, const uint8_t* data, uint32_t length, uint32_t crc);

}  // namespace tomelet
