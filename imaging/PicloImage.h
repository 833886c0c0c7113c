#pragma once
// The image library's in-memory picture: a top-down bitmap of 1, 4, 8, 16, 24 or
// 32 bits per pixel (24 bits are B, G, R; 32 bits B, G, R, A), with an optional colour
// table and rows padded to whole 32-bit words.
//
// Ownership: an image owns its pixel memory and colour table; Swap moves them, and no
// two images ever hold the same memory.
// Limits: Create refuses a width or height of 0 or above 0x7FFFFFFE, an unsupported
// depth, more than 256 colour-table entries and any image whose pixel memory would
// exceed kPicloMaxImageBytes. A refused or failed Create leaves the image empty
// (no size without pixels), so nothing can write through a null pixel pointer.

#include <cstddef>
#include <cstdint>

class IPicloIO;

// 0x00BBGGRR, as Windows keeps colours.
using COLORREF = uint32_t;

struct PicloRgbQuad {
  uint8_t rgbBlue;
  uint8_t rgbGreen;
  uint8_t rgbRed;
  uint8_t rgbReserved;
};

struct PicloRect {
  int32_t left;
  int32_t top;
  int32_t right;   // exclusive
  int32_t bottom;  // exclusive
};

// Called after each decoded row: (rows done, total rows, nProgressParam). A non-zero
// answer stops the decode, which then fails.
using PicloProgressFn = int (*)(int rowsDone, int totalRows, int param);

// Decoded pictures beyond this many bytes of pixels are refused: a hostile header
// must not turn into a huge allocation. 512 MiB holds a 178-megapixel 24-bit page.
inline constexpr uint64_t kPicloMaxImageBytes = 512ull << 20;
inline constexpr uint32_t kPicloMaxDimension = 0x7FFFFFFE;
inline constexpr uint32_t kPicloMaxColors = 256;
inline constexpr COLORREF kPicloDefaultKey = 0xFF00FF;

struct PicloBitmap;  // pixel memory and colour table behind an image

class CPicloImage {
 public:
  CPicloImage() = default;
  ~CPicloImage() { Destroy(); }
  CPicloImage(const CPicloImage&) = delete;
  CPicloImage& operator=(const CPicloImage&) = delete;

  // Stand-in for the DIB section; null exactly when the image is empty.
  PicloBitmap* hBitmap = nullptr;
  int32_t nWidth = 0;
  int32_t nHeight = 0;
  uint16_t nBitCount = 0;
  uint32_t nColors = 0;
  uint8_t* pBits = nullptr;
  int32_t bClip = 0;
  PicloRect rcClip = {0, 0, 0, 0};
  COLORREF crKey = kPicloDefaultKey;
  uint32_t nPitch = 0;
  uint32_t nBytesPerPixel = 0;
  PicloProgressFn pfnProgress = nullptr;
  int32_t nProgressParam = 0;

  // True when the given image would be accepted by Create (size, depth and byte cap);
  // decoders ask before they let a library allocate for the picture.
  static bool FitsLimits(uint64_t width, uint64_t height, unsigned bitCount);
  // Row bytes for a width and depth, padded to 4 bytes; 0 when it does not fit 32 bits.
  static uint32_t PitchFor(uint64_t width, unsigned bitCount);

  // A new zero-filled bitmap. Width 0 or above 0x7FFFFFFE: false, image untouched.
  // Anything else that fails (depth, colours, size cap, memory): false, image empty.
  bool Create(uint32_t width, uint32_t height, uint16_t bitCount, uint32_t colors,
              const PicloRgbQuad* colorTable);
  // Back to the empty state; the progress callback and its value are kept.
  bool Destroy();

  bool IsEmpty() const { return hBitmap == nullptr; }
  // True when pBits is this image's own pixel memory (a caller may point it elsewhere).
  bool OwnsPixels() const;
  // Makes the image bitCount bits per pixel over its own pixel memory, whose rows the
  // caller has already rewritten at the new pitch, and gives back the memory beyond the
  // new size. The other fields become what Create sets (no colour table, the default
  // key, no clip); the progress callback is kept. False, nothing changed, when the image
  // does not own its pixels or the depth is not one of fewer bytes a row.
  bool Narrow(uint16_t bitCount);

  // Null outside the image (always null for an empty image).
  uint8_t* GetPixelAddress(uint32_t x, uint32_t y) const;
  // 24 and 32 bits only; a 32-bit pixel keeps its alpha.
  bool SetPixel(uint32_t x, uint32_t y, COLORREF color);
  // Copies up to nColors entries; returns the number copied.
  int GetColorTable(PicloRgbQuad* table) const;
  // 24 bits: every pixel the colour; 32 bits: the colour with alpha 0; else false.
  bool Fill(COLORREF color);
  // When recreating this image fails, it is left empty.
  void CopyFrom(const CPicloImage& source);
  void Swap(CPicloImage& other);

  // Decoders that belong to the image (see imaging/PicloDecoders.h).
  int LoadBmp(IPicloIO* io);
  int LoadPsd(IPicloIO* io);

  // Clipping for a same-size copy of width x height from (sx, sy) of source to (dx, dy)
  // of a destination of dstWidth x dstHeight. False: nothing to copy.
  static bool ClipToBounds(int32_t& sx, int32_t& sy, int32_t& dx, int32_t& dy,
                           const CPicloImage& source, int32_t dstWidth, int32_t dstHeight,
                           int32_t& width, int32_t& height);
  // ClipToBounds against both images, then the destination's clip rectangle.
  static bool ClipCopyRect(int32_t& dx, int32_t& dy, const CPicloImage& source,
                           const CPicloImage& dest, int32_t& sx, int32_t& sy,
                           int32_t& width, int32_t& height);
  // Clipping for a scaled copy of (sx, sy, sw, sh) of source onto (dx, dy, dw, dh) of a
  // destination of dstWidth x dstHeight.
  static bool ClipStretchToBounds(const CPicloImage& source, int32_t dstWidth,
                                  int32_t dstHeight, int32_t& dx, int32_t& dy, int32_t& dw,
                                  int32_t& dh, int32_t& sx, int32_t& sy, int32_t& sw,
                                  int32_t& sh);
  // ClipStretchToBounds against the destination's size; false whenever the
  // destination has a clip rectangle in force.
  static bool ClipStretchRect(const CPicloImage& dest, const CPicloImage& source,
                              int32_t& dx, int32_t& dy, int32_t& dw, int32_t& dh,
                              int32_t& sx, int32_t& sy, int32_t& sw, int32_t& sh);

  // Nearest colour-table entry for each colour (squared distance, first entry wins ties).
  static bool MapToPalette(const PicloRgbQuad* colors, uint8_t* indices, int count,
                           const PicloRgbQuad* table, int tableCount);
};
