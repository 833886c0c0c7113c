// DNG raw files developed through LibRaw: the raw data is read, scaled to its white
// level, fully interpolated and rendered to 8-bit Adobe RGB (1998), turned to the
// file's orientation, and stored as a 24-bit picture. LibRaw parses a great many camera
// formats in a great deal of code: a damaged file that makes it crash or hang must cost
// the page, not the program, so only the decode helper runs this.

#include <dlfcn.h>
#include <libraw/libraw.h>

#include <memory>
#include <new>

#include "imaging/PicloImage.h"
#include "imaging/helper/PicloHelper.h"

namespace {

// LibRaw's default handlers print to stderr; a page that fails says nothing. LibRaw
// goes on after a data error (a read past the end, damaged data) with what it has:
// the flag turns that into a failed decode.
void PicloDngDataError(void* failed, const char*, const int) { *static_cast<bool*>(failed) = true; }
void PicloDngMemoryError(void* failed, const char*, const char*) { *static_cast<bool*>(failed) = true; }

constexpr int kOutputAdobeRgb = 2;
constexpr int kInterpolationAhd = 3;
// Adobe RGB (1998) encodes with a pure power curve of 563/256 (about 2.2), with no
// linear segment near black.
constexpr double kAdobeRgbGamma = 256.0 / 563.0;
// LibRaw keeps four 16-bit samples per pixel while it develops, besides the raw data.
constexpr uint64_t kMaxWorkingBytes = 4 * kPicloMaxImageBytes;

struct ProcessedImageDeleter {
  void operator()(libraw_processed_image_t* image) const { LibRaw::dcraw_clear_mem(image); }
};

int Develop(LibRaw& raw, std::span<const uint8_t> file, CPicloImage* image) {
  bool failed = false;
  raw.set_dataerror_handler(PicloDngDataError, &failed);
  raw.set_memerror_handler(PicloDngMemoryError, &failed);
  // The raw parser seeks back and forth through the file, which memory serves best. Its
  // buffer stream only reads.
  if (raw.open_buffer(const_cast<uint8_t*>(file.data()), file.size()) != LIBRAW_SUCCESS || failed) return 0;
  // Only DNG files are developed here, whatever else LibRaw could read.
  if (raw.imgdata.idata.dng_version == 0) return 0;

  const libraw_image_sizes_t& sizes = raw.imgdata.sizes;
  const uint64_t rawBytes = uint64_t{sizes.raw_width} * sizes.raw_height * 8;
  const uint64_t workBytes = uint64_t{sizes.iwidth} * sizes.iheight * 8;
  if (rawBytes > kMaxWorkingBytes || workBytes > kMaxWorkingBytes ||
      !CPicloImage::FitsLimits(sizes.width, sizes.height, 24))
    return 0;

  libraw_output_params_t& params = raw.imgdata.params;
  params.output_color = kOutputAdobeRgb;
  params.output_bps = 8;
  params.gamm[0] = kAdobeRgbGamma;
  params.gamm[1] = 0;
  params.user_qual = kInterpolationAhd;
  params.half_size = 0;
  params.use_camera_wb = 1;      // the white balance the file was shot with
  params.use_camera_matrix = 1;  // the file's own colour matrices
  params.no_auto_bright = 1;     // the same file always gives the same picture
  params.user_flip = -1;         // the file's orientation

  if (raw.unpack() != LIBRAW_SUCCESS || failed) return 0;
  raw.recycle_datastream();
  if (raw.dcraw_process() != LIBRAW_SUCCESS || failed) return 0;
  int error = LIBRAW_SUCCESS;
  std::unique_ptr<libraw_processed_image_t, ProcessedImageDeleter> rendered(
      raw.dcraw_make_mem_image(&error));
  if (!rendered || error != LIBRAW_SUCCESS) return 0;
  const libraw_processed_image_t& out = *rendered;
  if (out.type != LIBRAW_IMAGE_BITMAP || out.colors != 3 || out.bits != 8) return 0;
  if (uint64_t{out.width} * out.height * 3 > out.data_size) return 0;
  // The rendered picture is all that is needed now: the working images go before the
  // picture is made.
  raw.recycle();

  if (!image->Create(out.width, out.height, 24, 0, nullptr)) return 0;
  for (uint32_t y = 0; y < out.height; ++y) {
    const uint8_t* in = out.data + static_cast<size_t>(y) * out.width * 3;
    uint8_t* dst = image->GetPixelAddress(0, y);
    for (uint32_t x = 0; x < out.width; ++x, in += 3, dst += 3) {
      dst[0] = in[2];
      dst[1] = in[1];
      dst[2] = in[0];
    }
  }
  return 1;
}

}  // namespace

int PicloDecodeDngInProcess(CPicloImage* image, std::span<const uint8_t> page) {
  image->Destroy();
  if (page.empty()) return 0;
  // LibRaw develops on one thread: the pages already decode side by side on every core,
  // and the helper's CPU limit and call filter are for one thread (OpenMP's own threads
  // would multiply past the machine and need calls the filter refuses).
  static const auto setThreads = reinterpret_cast<void (*)(int)>(dlsym(RTLD_DEFAULT, "omp_set_num_threads"));
  if (setThreads != nullptr) setThreads(1);
  // LibRaw's processor is large (several hundred kilobytes): it lives on the heap.
  std::unique_ptr<LibRaw> raw(new (std::nothrow) LibRaw(LIBRAW_OPTIONS_NONE));
  if (!raw) return 0;
  try {
    return Develop(*raw, page, image);
  } catch (...) {
    return 0;
  }
}
