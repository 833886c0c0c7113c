// PNG through libpng: every colour type and depth arrives as 8-bit B, G, R (and A)
// samples, written by the library straight into the image's rows.

#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <new>

#include "imaging/PicloDecoders.h"
#include "imaging/PicloIO.h"
#include "imaging/PicloImage.h"

namespace {

void PicloPngRead(png_structp png, png_bytep data, size_t count) {
  auto* io = static_cast<IPicloIO*>(png_get_io_ptr(png));
  // png_error does not return: it reaches PicloPngError, which jumps out.
  if (count > UINT32_MAX || !io->Read(data, static_cast<uint32_t>(count))) png_error(png, "Read Error");
}

// Every library error jumps back to the decode's setjmp (or, while the read structure
// is being made, to the library's own), with the message dropped.
[[noreturn]] void PicloPngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// Warnings are no business of the user's, and stderr is not ours to write to.
void PicloPngWarning(png_structp, png_const_charp) {}

// Sides beyond the library's own default limit are refused before anything is
// allocated for the picture (the image's caps are wider).
constexpr png_uint_32 kPngMaxSide = 1000000;
static_assert(kPngMaxSide <= kPicloMaxDimension);
// No chunk that is held in memory (the ICC profile, once inflated, among them) may
// take more than this.
constexpr png_alloc_size_t kPngMaxChunkBytes = 8u << 20;
// Chunks of text and other metadata that the decode never uses. The library allocates
// (and clears) the length a chunk declares before it reads a byte of it, even past
// the chunk limit, so these are skipped as they are read instead: a 2 GiB length in
// a small file is then a read error, not a 2 GiB allocation.
constexpr png_byte kSkippedChunks[] = "tEXt\0zTXt\0iTXt\0sPLT\0pCAL\0sCAL\0eXIf";
constexpr int kSkippedChunkCount = 7;

void SetLimits(png_structp png) {
  png_set_user_limits(png, kPngMaxSide, kPngMaxSide);
  png_set_chunk_malloc_max(png, kPngMaxChunkBytes);
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kSkippedChunks, kSkippedChunkCount);
}

// Everything that lives across the jump target: no destructor may be skipped by
// longjmp, so the state is plain data released by the caller.
struct PngState {
  png_structp png = nullptr;
  png_infop info = nullptr;
  png_bytep* rows = nullptr;
};

int ReadPng(PngState& s, CPicloImage* image, IPicloIO* io) {
  if (setjmp(png_jmpbuf(s.png))) return 0;
  s.info = png_create_info_struct(s.png);
  if (s.info == nullptr) return 0;
  png_set_read_fn(s.png, io, PicloPngRead);
  SetLimits(s.png);

  png_read_info(s.png, s.info);
  png_uint_32 width, height;
  int bitDepth, colorType;
  png_get_IHDR(s.png, s.info, &width, &height, &bitDepth, &colorType, nullptr, nullptr, nullptr);
  if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_expand(s.png);
  if (bitDepth < 8) png_set_expand(s.png);
  if (png_get_valid(s.png, s.info, PNG_INFO_tRNS)) png_set_expand(s.png);
  if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
    png_set_gray_to_rgb(s.png);
  if (bitDepth == 16) png_set_strip_16(s.png);
  png_color_16p background;
  if (png_get_bKGD(s.png, s.info, &background))
    png_set_background(s.png, background, PNG_BACKGROUND_GAMMA_FILE, 1, 1.0);
  double fileGamma;
  if (png_get_gAMA(s.png, s.info, &fileGamma)) png_set_gamma(s.png, 2.2, fileGamma);
  png_set_bgr(s.png);
  png_set_interlace_handling(s.png);
  png_read_update_info(s.png, s.info);

  png_get_IHDR(s.png, s.info, &width, &height, &bitDepth, &colorType, nullptr, nullptr, nullptr);
  const uint16_t depth = (colorType & PNG_COLOR_MASK_ALPHA) ? 32 : 24;
  if (!image->Create(width, height, depth, 0, nullptr)) return 0;
  // The transformations must give exactly the rows the image holds.
  if (bitDepth != 8 || png_get_rowbytes(s.png, s.info) != width * (depth / 8u)) return 0;

  s.rows = new (std::nothrow) png_bytep[height];
  if (s.rows == nullptr) return 0;
  for (png_uint_32 y = 0; y < height; ++y) s.rows[y] = image->GetPixelAddress(0, y);
  png_read_image(s.png, s.rows);
  png_read_end(s.png, nullptr);
  return 1;
}

}  // namespace

int PicloLoadPng(CPicloImage* image, IPicloIO* io) {
  image->Destroy();
  PngState s;
  s.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PicloPngError, PicloPngWarning);
  if (s.png == nullptr) return 0;
  int result = ReadPng(s, image, io);
  delete[] s.rows;
  png_destroy_read_struct(&s.png, s.info ? &s.info : nullptr, nullptr);
  return result;
}
