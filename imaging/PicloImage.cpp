/*
 * Holds the pixel memory of CPicloImage and its basic operations. PicloBitmap keeps the pixel
 * block and colour table behind hBitmap. Create sizes that block from PitchFor once FitsLimits
 * passes, and sets pBits, nPitch and nBytesPerPixel, so rows are addressed as pBits + y * nPitch.
 * Narrow reuses the block at a smaller depth through Shrink, Destroy frees it, and Swap and
 * CopyFrom move or duplicate it.
 */
#include "imaging/PicloImage.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

// Pixel memory from a fresh anonymous mapping is zero-filled by the kernel. Large
// images ask for huge pages: a decoder writes every page anyway, and on a virtual
// machine one fault per 4 KiB costs as much as decoding the picture.
constexpr size_t kMappedPixelBytes = size_t{1} << 20;

struct PicloBitmap {
  uint8_t* pixels = nullptr;
  size_t bytes = 0;
  bool mapped = false;  // else from the heap
  PicloRgbQuad colors[kPicloMaxColors] = {};

  // Blocks under 1 MiB come zeroed from calloc, and larger ones come from an anonymous mapping.
  // Those are marked mapped, so Shrink and the destructor release them with munmap instead of
  // free.
  bool Allocate(size_t size) {
    bytes = size;
    if (size < kMappedPixelBytes) {
      pixels = static_cast<uint8_t*>(std::calloc(size, 1));
      return pixels != nullptr;
    }
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return false;
    madvise(p, size, MADV_HUGEPAGE);
    pixels = static_cast<uint8_t*>(p);
    mapped = true;
    return true;
  }
  // Gives the memory beyond size back to the system: a mapping's whole pages past it
  // are unmapped, a heap block is reallocated (and may move).
  void Shrink(size_t size) {
    if (size >= bytes) return;
    if (mapped) {
      const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
      // Both sizes round up to whole pages: with 4096-byte pages, size 10000 and bytes 20000 give
      // keep 12288 and held 20480, so 8192 bytes are unmapped. The destructor's munmap of the new
      // bytes rounds back up to the 12288 still mapped.
      const size_t keep = (size + page - 1) / page * page, held = (bytes + page - 1) / page * page;
      if (keep < held) munmap(pixels + keep, held - keep);
      bytes = size;
    } else if (void* p = std::realloc(pixels, size)) {
      pixels = static_cast<uint8_t*>(p);
      bytes = size;
    }
  }
  ~PicloBitmap() {
    if (pixels == nullptr) return;
    if (mapped)
      munmap(pixels, bytes);
    else
      std::free(pixels);
  }
};

namespace {

// 1-, 4- and 8-bit pixels all count as one byte here, so they pass the depth checks;
// GetPixelAddress places sub-byte pixels itself. 0 marks an unsupported depth.
uint32_t BytesPerPixel(unsigned bitCount) {
  switch (bitCount) {
    case 1:
    case 4:
    case 8:
      return 1;
    case 16:
      return 2;
    case 24:
      return 3;
    case 32:
      return 4;
    default:
      return 0;
  }
}

}  // namespace

uint32_t CPicloImage::PitchFor(uint64_t width, unsigned bitCount) {
  // Bits round up to a whole 32-bit word, then to bytes: width 3 at 24 bits gives (72 + 31) / 8 =
  // 12, and width 5 at 1 bit gives 36 / 8 = 4.
  uint64_t pitch = ((width * bitCount + 31) / 8) & ~uint64_t{3};
  return pitch > UINT32_MAX ? 0 : static_cast<uint32_t>(pitch);
}

bool CPicloImage::FitsLimits(uint64_t width, uint64_t height, unsigned bitCount) {
  if (width == 0 || height == 0 || width > kPicloMaxDimension || height > kPicloMaxDimension)
    return false;
  if (BytesPerPixel(bitCount) == 0) return false;
  uint64_t pitch = PitchFor(width, bitCount);
  // Dividing the cap by the height, instead of multiplying the pitch by it, keeps the check free
  // of overflow.
  return pitch != 0 && pitch <= kPicloMaxImageBytes / height;
}

bool CPicloImage::Create(uint32_t width, uint32_t height, uint16_t bitCount, uint32_t colors,
                         const PicloRgbQuad* colorTable) {
  if (width == 0 || height == 0 || width > kPicloMaxDimension || height > kPicloMaxDimension)
    return false;
  Destroy();
  uint32_t bytesPerPixel = BytesPerPixel(bitCount);
  if (bytesPerPixel == 0 || colors > kPicloMaxColors || !FitsLimits(width, height, bitCount))
    return false;
  uint32_t pitch = PitchFor(width, bitCount);

  auto* bitmap = new PicloBitmap;
  if (!bitmap->Allocate(static_cast<size_t>(pitch) * height)) {
    delete bitmap;
    return false;
  }
  if (colors != 0 && colorTable != nullptr)
    std::memcpy(bitmap->colors, colorTable, colors * sizeof(PicloRgbQuad));

  hBitmap = bitmap;
  pBits = bitmap->pixels;
  nWidth = static_cast<int32_t>(width);
  nHeight = static_cast<int32_t>(height);
  nBitCount = bitCount;
  nColors = colors;
  nPitch = pitch;
  nBytesPerPixel = bytesPerPixel;
  return true;
}

bool CPicloImage::Destroy() {
  delete hBitmap;
  hBitmap = nullptr;
  pBits = nullptr;
  nWidth = nHeight = 0;
  nBitCount = 0;
  nColors = 0;
  nPitch = nBytesPerPixel = 0;
  bClip = 0;
  rcClip = {0, 0, 0, 0};
  crKey = kPicloDefaultKey;
  return true;
}

bool CPicloImage::OwnsPixels() const { return hBitmap != nullptr && pBits == hBitmap->pixels; }

bool CPicloImage::Narrow(uint16_t bitCount) {
  const uint32_t bytesPerPixel = BytesPerPixel(bitCount);
  // A depth of more bits than the current one would need more memory than the block holds, so only
  // equal or narrower depths pass.
  if (!OwnsPixels() || bytesPerPixel == 0 || bitCount > nBitCount) return false;
  const uint32_t pitch = PitchFor(static_cast<uint32_t>(nWidth), bitCount);
  // Shrink only drops the tail, but it may move a heap block, which is why pBits is read back from
  // the bitmap.
  hBitmap->Shrink(static_cast<size_t>(pitch) * static_cast<uint32_t>(nHeight));
  std::memset(hBitmap->colors, 0, sizeof hBitmap->colors);
  pBits = hBitmap->pixels;
  nBitCount = bitCount;
  nColors = 0;
  nPitch = pitch;
  nBytesPerPixel = bytesPerPixel;
  bClip = 0;
  rcClip = {0, 0, 0, 0};
  crKey = kPicloDefaultKey;
  return true;
}

uint8_t* CPicloImage::GetPixelAddress(uint32_t x, uint32_t y) const {
  if (pBits == nullptr || x >= static_cast<uint32_t>(nWidth) || y >= static_cast<uint32_t>(nHeight))
    return nullptr;
  // Sub-byte depths give the byte that holds the pixel: x 13 is byte 1 at 1 bit and byte 6 at 4
  // bits. The caller picks the bits within that byte.
  size_t column = nBitCount == 1 ? x / 8 : nBitCount == 4 ? x / 2 : size_t{x} * nBytesPerPixel;
  return pBits + static_cast<size_t>(y) * nPitch + column;
}

bool CPicloImage::SetPixel(uint32_t x, uint32_t y, COLORREF color) {
  if (nBitCount != 24 && nBitCount != 32) return false;
  uint8_t* p = GetPixelAddress(x, y);
  if (p == nullptr) return false;
  // COLORREF holds red in its low byte, so the bytes are written in reverse to match the B, G, R
  // memory order.
  p[0] = static_cast<uint8_t>(color >> 16);
  p[1] = static_cast<uint8_t>(color >> 8);
  p[2] = static_cast<uint8_t>(color);
  return true;
}

int CPicloImage::GetColorTable(PicloRgbQuad* table) const {
  if (hBitmap == nullptr || nColors == 0 || table == nullptr) return 0;
  std::memcpy(table, hBitmap->colors, nColors * sizeof(PicloRgbQuad));
  return static_cast<int>(nColors);
}

bool CPicloImage::Fill(COLORREF color) {
  if ((nBitCount != 24 && nBitCount != 32) || pBits == nullptr) return false;
  // One row is built once, with its padding bytes zero, and then copied to every row.
  std::vector<uint8_t> row(nPitch, 0);
  for (int32_t x = 0; x < nWidth; ++x) {
    uint8_t* p = row.data() + static_cast<size_t>(x) * nBytesPerPixel;
    p[0] = static_cast<uint8_t>(color >> 16);
    p[1] = static_cast<uint8_t>(color >> 8);
    p[2] = static_cast<uint8_t>(color);
    if (nBitCount == 32) p[3] = 0;
  }
  for (int32_t y = 0; y < nHeight; ++y)
    std::memcpy(pBits + static_cast<size_t>(y) * nPitch, row.data(), nPitch);
  return true;
}

void CPicloImage::CopyFrom(const CPicloImage& source) {
  if (&source == this) return;
  if (source.IsEmpty()) {
    Destroy();
    return;
  }
  size_t bytes = static_cast<size_t>(source.nPitch) * source.nHeight;
  // Same size and a depth above 8, and so no colour table, reuse the existing pixel memory; only
  // the bytes are copied.
  if (!IsEmpty() && nWidth == source.nWidth && nHeight == source.nHeight &&
      nBitCount == source.nBitCount && nBitCount > 8) {
    std::memcpy(pBits, source.pBits, bytes);
    return;
  }
  Destroy();
  PicloRgbQuad table[kPicloMaxColors];
  int colors = source.GetColorTable(table);
  if (!Create(static_cast<uint32_t>(source.nWidth), static_cast<uint32_t>(source.nHeight),
              source.nBitCount, static_cast<uint32_t>(colors), colors ? table : nullptr)) {
    Destroy();
    return;
  }
  std::memcpy(pBits, source.pBits, bytes);
  // Beyond size, depth and table, the key is the one field carried over; the clip stays cleared by
  // Destroy.
  crKey = source.crKey;
}

void CPicloImage::Swap(CPicloImage& other) {
  std::swap(hBitmap, other.hBitmap);
  std::swap(nWidth, other.nWidth);
  std::swap(nHeight, other.nHeight);
  std::swap(nBitCount, other.nBitCount);
  std::swap(nColors, other.nColors);
  std::swap(pBits, other.pBits);
  std::swap(bClip, other.bClip);
  std::swap(rcClip, other.rcClip);
  std::swap(crKey, other.crKey);
  std::swap(nPitch, other.nPitch);
  std::swap(nBytesPerPixel, other.nBytesPerPixel);
  std::swap(pfnProgress, other.pfnProgress);
  std::swap(nProgressParam, other.nProgressParam);
}

bool CPicloImage::MapToPalette(const PicloRgbQuad* colors, uint8_t* indices, int count,
                               const PicloRgbQuad* table, int tableCount) {
  for (int i = 0; i < count; ++i) {
    int best = 0x30000;  // above the largest distance, 3 * 255 * 255
    int bestIndex = 0;
    for (int k = 0; k < tableCount; ++k) {
      int db = colors[i].rgbBlue - table[k].rgbBlue;
      int dg = colors[i].rgbGreen - table[k].rgbGreen;
      int dr = colors[i].rgbRed - table[k].rgbRed;
      int distance = db * db + dg * dg + dr * dr;
      // Strict comparison keeps the first of equally near entries: for (10, 10, 10) against (0, 0,
      // 0) and (20, 20, 20), both at 300, index 0 wins. An empty table gives index 0.
      if (distance < best) {
        best = distance;
        bestIndex = k;
      }
    }
    indices[i] = static_cast<uint8_t>(bestIndex);
  }
  return true;
}
