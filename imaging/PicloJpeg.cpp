// The library reports errors by calling error_exit, which jumps back to the setjmp in
// the function that drives it. Those functions therefore hold no C++ object with a
// destructor, and everything they must release is reachable from the library's own
// records after the jump.
#include "imaging/PicloJpeg.h"

#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include "imaging/PicloDecoders.h"
#include "imaging/PicloIO.h"
#include "imaging/PicloImage.h"
#include "platform/File.h"

namespace {

constexpr size_t kIoBlock = 4096;
// Rows handed to the library per call; it fills at most rec_outbuf_height per call.
constexpr int kRowsPerCall = 16;
// The library's whole-image buffers (progressive and multi-scan files) stay within
// this; beyond it the decode fails instead of allocating.
constexpr long kLibraryMemoryLimit = static_cast<long>(3 * kPicloMaxImageBytes);

struct SPicloJpegError {
  jpeg_error_mgr pub;
  jmp_buf jump;
};

struct SPicloJpegSource {
  jpeg_source_mgr pub;
  IPicloIO* io;
  JOCTET buffer[kIoBlock];
};

struct SPicloJpegDest {
  jpeg_destination_mgr pub;
  tomelet::FileHandle* file;
  JOCTET* buffer;
};

struct SPicloJpegProgress {
  jpeg_progress_mgr pub;
};

[[noreturn]] void PicloJpegErrorExit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<SPicloJpegError*>(cinfo->err);
  longjmp(err->jump, 1);
}

[[noreturn]] void Fail(j_common_ptr cinfo, int code) {
  cinfo->err->msg_code = code;
  cinfo->err->error_exit(cinfo);
  std::abort();  // error_exit never returns
}

// Entropy data that runs into a marker before the picture is complete would come back
// padded with grey; such a file counts as damaged. Other warnings are ignored.
void PicloJpegEmitMessage(j_common_ptr cinfo, int level) {
  if (level < 0 && cinfo->err->msg_code == JWRN_HIT_MARKER) Fail(cinfo, JWRN_HIT_MARKER);
}

void PicloJpegOutputMessage(j_common_ptr) {}

void SetUpErrors(SPicloJpegError* err) {
  jpeg_std_error(&err->pub);
  err->pub.error_exit = PicloJpegErrorExit;
  err->pub.emit_message = PicloJpegEmitMessage;
  err->pub.output_message = PicloJpegOutputMessage;
}

void PicloJpegProgress(j_common_ptr cinfo) {
  if (!cinfo->is_decompressor) return;
  auto* dinfo = reinterpret_cast<j_decompress_ptr>(cinfo);
  // The library has no code of its own for this; any fatal one will do, as no message
  // is shown.
  if (dinfo->input_scan_number > kPicloJpegMaxScans) Fail(cinfo, JERR_BAD_SCAN_SCRIPT);
}

// ---- source over IPicloIO

void PicloJpegInitSource(j_decompress_ptr cinfo) {
  auto* src = reinterpret_cast<SPicloJpegSource*>(cinfo->src);
  src->io->Seek(0, 0);
}

boolean PicloJpegFillInputBuffer(j_decompress_ptr cinfo) {
  auto* src = reinterpret_cast<SPicloJpegSource*>(cinfo->src);
  uint32_t left = static_cast<uint32_t>(src->io->GetSize() - src->io->Tell());
  uint32_t n = left >= kIoBlock ? kIoBlock : left;
  src->pub.bytes_in_buffer = 0;
  // Running dry suspends the library, which this reader treats as a failed decode.
  if (n == 0 || !src->io->Read(src->buffer, n)) return FALSE;
  src->pub.next_input_byte = src->buffer;
  src->pub.bytes_in_buffer = n;
  return TRUE;
}

void PicloJpegSkipInputData(j_decompress_ptr cinfo, long count) {
  auto* src = reinterpret_cast<SPicloJpegSource*>(cinfo->src);
  if (count <= 0) return;
  if (src->pub.bytes_in_buffer > static_cast<size_t>(count)) {
    src->pub.next_input_byte += count;
    src->pub.bytes_in_buffer -= static_cast<size_t>(count);
    return;
  }
  long rest = count - static_cast<long>(src->pub.bytes_in_buffer);
  src->pub.next_input_byte = nullptr;
  src->pub.bytes_in_buffer = 0;
  // Beyond 32-bit positions the stream goes to -1 and every later read fails.
  src->io->Seek(rest > INT32_MAX ? -1 : static_cast<int32_t>(rest), 1);
}

void PicloJpegTermSource(j_decompress_ptr cinfo) {
  std::free(cinfo->src);
  cinfo->src = nullptr;
}

bool PicloJpegSetSource(j_decompress_ptr cinfo, IPicloIO* io) {
  if (cinfo->src == nullptr) {
    auto* block = static_cast<SPicloJpegSource*>(std::calloc(1, sizeof(SPicloJpegSource)));
    if (block == nullptr) return false;
    cinfo->src = &block->pub;
  }
  auto* src = reinterpret_cast<SPicloJpegSource*>(cinfo->src);
  src->io = io;
  src->pub.init_source = PicloJpegInitSource;
  src->pub.fill_input_buffer = PicloJpegFillInputBuffer;
  src->pub.skip_input_data = PicloJpegSkipInputData;
  src->pub.resync_to_restart = jpeg_resync_to_restart;
  src->pub.term_source = PicloJpegTermSource;
  src->pub.next_input_byte = nullptr;
  src->pub.bytes_in_buffer = 0;
  return true;
}

// ---- destination over a file

void PicloJpegInitDestination(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<SPicloJpegDest*>(cinfo->dest);
  dest->buffer = static_cast<JOCTET*>(
      (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, kIoBlock));
  dest->pub.next_output_byte = dest->buffer;
  dest->pub.free_in_buffer = kIoBlock;
}

boolean PicloJpegEmptyOutputBuffer(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<SPicloJpegDest*>(cinfo->dest);
  if (!dest->file->Write(dest->buffer, kIoBlock)) Fail(reinterpret_cast<j_common_ptr>(cinfo), JERR_FILE_WRITE);
  dest->pub.next_output_byte = dest->buffer;
  dest->pub.free_in_buffer = kIoBlock;
  return TRUE;
}

// The last block and the flush decide whether the page reached the disk: either
// failing fails the encode.
void PicloJpegTermDestination(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<SPicloJpegDest*>(cinfo->dest);
  size_t used = kIoBlock - dest->pub.free_in_buffer;
  if (used != 0 && !dest->file->Write(dest->buffer, used))
    Fail(reinterpret_cast<j_common_ptr>(cinfo), JERR_FILE_WRITE);
  // Pipes and character devices cannot be synced; that is not a failed write.
  if (fsync(dest->file->Fd()) != 0 && errno != EINVAL && errno != EROFS)
    Fail(reinterpret_cast<j_common_ptr>(cinfo), JERR_FILE_WRITE);
}

// ---- decoding

void ConvertCmykRow(const JSAMPLE* s, uint8_t* d, JDIMENSION width) {
  for (JDIMENSION x = 0; x < width; ++x, s += 4, d += 3) {
    unsigned k = s[3];
    d[0] = static_cast<uint8_t>(s[2] * k / 255);
    d[1] = static_cast<uint8_t>(s[1] * k / 255);
    d[2] = static_cast<uint8_t>(s[0] * k / 255);
  }
}

// Reports false for a stop asked by the progress callback.
bool ReportRows(CPicloImage* image, JDIMENSION from, JDIMENSION to, JDIMENSION total) {
  if (image->pfnProgress == nullptr) return true;
  for (JDIMENSION row = from; row < to; ++row) {
    if (image->pfnProgress(static_cast<int>(row + 1), static_cast<int>(total), image->nProgressParam) != 0)
      return false;
  }
  return true;
}

// Runs the decompressor created by the caller. Library errors jump back to the caller's
// setjmp, so this frame holds no object with a destructor either.
int DecodeRows(j_decompress_ptr cinfo, CPicloImage* image) {
  if (jpeg_read_header(cinfo, TRUE) != JPEG_HEADER_OK) return 0;
  if (cinfo->out_color_space != JCS_CMYK) {
    cinfo->out_color_space = JCS_EXT_BGR;
    cinfo->quantize_colors = FALSE;
  }
  // Refuse oversized pictures before the library sets up its own buffers for them.
  if (!CPicloImage::FitsLimits(cinfo->image_width, cinfo->image_height, 24)) return 0;
  if (!jpeg_start_decompress(cinfo)) return 0;
  if (!image->Create(cinfo->output_width, cinfo->output_height, 24, 0, nullptr)) return 0;

  bool cmyk = cinfo->out_color_space == JCS_CMYK;
  JSAMPARRAY cmykRows = nullptr;
  int rowsPerCall = cinfo->rec_outbuf_height < kRowsPerCall ? kRowsPerCall : cinfo->rec_outbuf_height;
  if (cmyk) {
    cmykRows = (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE,
                                           cinfo->output_width * 4, static_cast<JDIMENSION>(rowsPerCall));
  }
  JSAMPROW rows[kRowsPerCall > 64 ? kRowsPerCall : 64];
  if (rowsPerCall > static_cast<int>(sizeof rows / sizeof rows[0])) return 0;

  while (cinfo->output_scanline < cinfo->output_height) {
    JDIMENSION first = cinfo->output_scanline;
    JDIMENSION want = cinfo->output_height - first;
    if (want > static_cast<JDIMENSION>(rowsPerCall)) want = static_cast<JDIMENSION>(rowsPerCall);
    for (JDIMENSION i = 0; i < want; ++i)
      rows[i] = cmyk ? cmykRows[i] : image->GetPixelAddress(0, first + i);
    JDIMENSION got = jpeg_read_scanlines(cinfo, rows, want);
    if (got == 0) return 0;
    if (cmyk) {
      for (JDIMENSION i = 0; i < got; ++i)
        ConvertCmykRow(cmykRows[i], image->GetPixelAddress(0, first + i), cinfo->output_width);
    }
    if (!ReportRows(image, first, first + got, cinfo->output_height)) return 0;
  }
  return jpeg_finish_decompress(cinfo) ? 1 : 0;
}

int EncodeRows(j_compress_ptr cinfo, CPicloImage* image, tomelet::FileHandle* file, int quality) {
  if (cinfo->dest == nullptr) {
    cinfo->dest = static_cast<jpeg_destination_mgr*>((*cinfo->mem->alloc_small)(
        reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(SPicloJpegDest)));
  }
  auto* dest = reinterpret_cast<SPicloJpegDest*>(cinfo->dest);
  dest->pub.init_destination = PicloJpegInitDestination;
  dest->pub.empty_output_buffer = PicloJpegEmptyOutputBuffer;
  dest->pub.term_destination = PicloJpegTermDestination;
  dest->file = file;

  cinfo->image_width = static_cast<JDIMENSION>(image->nWidth);
  cinfo->image_height = static_cast<JDIMENSION>(image->nHeight);
  cinfo->input_components = 3;
  cinfo->in_color_space = JCS_EXT_BGR;
  jpeg_set_defaults(cinfo);
  jpeg_set_quality(cinfo, quality, TRUE);
  jpeg_start_compress(cinfo, TRUE);
  JSAMPROW rows[kRowsPerCall];
  while (cinfo->next_scanline < cinfo->image_height) {
    JDIMENSION first = cinfo->next_scanline;
    JDIMENSION count = cinfo->image_height - first;
    if (count > kRowsPerCall) count = kRowsPerCall;
    for (JDIMENSION i = 0; i < count; ++i) rows[i] = image->GetPixelAddress(0, first + i);
    if (jpeg_write_scanlines(cinfo, rows, count) == 0) return 0;
  }
  jpeg_finish_compress(cinfo);
  return 1;
}

}  // namespace

int PicloLoadJpeg(CPicloImage* image, IPicloIO* io) {
  image->Destroy();
  jpeg_decompress_struct cinfo;
  SPicloJpegError err;
  SPicloJpegProgress progress;
  std::memset(&cinfo, 0, sizeof cinfo);
  std::memset(&progress, 0, sizeof progress);
  SetUpErrors(&err);
  cinfo.err = &err.pub;
  progress.pub.progress_monitor = PicloJpegProgress;
  volatile int result = 0;
  if (setjmp(err.jump) == 0) {
    jpeg_create_decompress(&cinfo);
    cinfo.progress = &progress.pub;
    cinfo.mem->max_memory_to_use = kLibraryMemoryLimit;
    if (PicloJpegSetSource(&cinfo, io)) result = DecodeRows(&cinfo, image);
  } else {
    result = 0;
  }
  // Every way out: the source block (when the library did not release it) and the
  // decompressor with all its pools.
  if (cinfo.src != nullptr) PicloJpegTermSource(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return result;
}

bool PicloSaveJpegToHandle(CPicloImage* image, tomelet::FileHandle& file, int quality) {
  if (image->nBitCount != 24 || image->IsEmpty()) return false;
  jpeg_compress_struct cinfo;
  SPicloJpegError err;
  std::memset(&cinfo, 0, sizeof cinfo);
  SetUpErrors(&err);
  cinfo.err = &err.pub;
  volatile int result = 0;
  if (setjmp(err.jump) == 0) {
    jpeg_create_compress(&cinfo);
    result = EncodeRows(&cinfo, image, &file, quality);
  } else {
    result = 0;
  }
  jpeg_destroy_compress(&cinfo);
  return result != 0;
}

bool PicloSaveJpeg(const std::filesystem::path& path, CPicloImage* image, int quality) {
  tomelet::FileHandle file = tomelet::FileHandle::Open(path, tomelet::FileMode::CreateAlways);
  if (!file.IsOpen()) return false;
  bool ok = PicloSaveJpegToHandle(image, file, quality);
  return file.Close() && ok;
}
