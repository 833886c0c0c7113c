#pragma once
// CRC-32 of the page data stored in each page record (the ZIP/PNG/zlib CRC:
// reflected polynomial 0xEDB88320, complemented on entry and return).

#include <cstdint>

// Continues a running CRC over length more bytes: feeding the blocks of a page in
// order, starting from crc 0, gives the CRC of the whole page. A null data pointer
// gives 0; a length of 0 gives crc unchanged.
uint32_t VornCrc32(const uint8_t* data, uint32_t length, uint32_t crc);
