// JPEG 2000 (JP2 files and raw codestreams) through OpenJPEG, at full resolution, as a
// 24-bit picture: three or more components give colour from components 0, 1 and 2,
// fewer give grey from component 0. JP2 palettes are applied by the library.

#include <openjpeg.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "imaging/PicloDecodeUtil.h"
#include "imaging/PicloDecoders.h"
#include "imaging/PicloImage.h"

using namespace tomelet;

namespace {

// The library keeps every component as 32-bit samples while it decodes; more than this
// for all components together is refused before it allocates.
constexpr uint64_t kMaxComponentBytes = 2 * kPicloMaxImageBytes;
constexpr uint32_t kMaxThreads = 8;
constexpr uint32_t kThreadedFileBytes = 256 << 10;

IPicloIO* Stream(void* user) { return static_cast<IPicloIO*>(user); }

// At most what is left of the stream; (size_t)-1 tells the library the data has ended.
OPJ_SIZE_T PicloJ2kRead(void* buffer, OPJ_SIZE_T count, void* user) {
  IPicloIO* io = Stream(user);
  const uint32_t left = BytesLeft(io);
  const auto n = static_cast<uint32_t>(std::min<OPJ_SIZE_T>(count, left));
  if (n == 0 || !io->Read(buffer, n)) return static_cast<OPJ_SIZE_T>(-1);
  return n;
}

OPJ_OFF_T PicloJ2kSkip(OPJ_OFF_T count, void* user) {
  IPicloIO* io = Stream(user);
  const int64_t target = static_cast<int64_t>(io->Tell()) + count;
  if (count < 0 || target > io->GetSize()) return -1;
  return io->Seek(static_cast<int32_t>(target), 0) < 0 ? -1 : count;
}

OPJ_BOOL PicloJ2kSeek(OPJ_OFF_T offset, void* user) {
  IPicloIO* io = Stream(user);
  if (offset < 0 || offset > io->GetSize()) return OPJ_FALSE;
  return io->Seek(static_cast<int32_t>(offset), 0) == offset ? OPJ_TRUE : OPJ_FALSE;
}

// The library's messages reach no one.
void PicloJ2kSilent(const char*, void*) {}

struct CodecDeleter {
  void operator()(opj_codec_t* codec) const { opj_destroy_codec(codec); }
};
struct StreamDeleter {
  void operator()(opj_stream_t* stream) const { opj_stream_destroy(stream); }
};
struct ImageDeleter {
  void operator()(opj_image_t* image) const { opj_image_destroy(image); }
};

// The sample-to-byte table of one component: signed samples are shifted to start at 0,
// values past the precision's range are clamped, and precisions other than 8 are scaled
// to 0..255 with rounding (so 16-bit samples made by repeating a byte give that byte).
class ComponentScale {
 public:
  explicit ComponentScale(const opj_image_comp_t& c)
      : prec_(c.prec), offset_(c.sgnd ? static_cast<int>(int64_t{1} << (c.prec - 1)) : 0), max_(static_cast<int>((int64_t{1} << c.prec) - 1)) {
    if (prec_ <= 16) {
      table_.resize(static_cast<size_t>(max_) + 1);
      for (int v = 0; v <= max_; ++v) table_[v] = Scale(v);
    }
  }

  uint8_t operator()(int32_t sample) const {
    int64_t v = static_cast<int64_t>(sample) + offset_;
    v = std::clamp<int64_t>(v, 0, max_);
    return table_.empty() ? Scale(static_cast<int>(v)) : table_[v];
  }

 private:
  uint8_t Scale(int v) const {
    if (prec_ == 8) return static_cast<uint8_t>(v);
    return static_cast<uint8_t>((static_cast<int64_t>(v) * 255 + max_ / 2) / max_);
  }

  int prec_;
  int offset_;
  int max_;
  std::vector<uint8_t> table_;
};

// A component may be subsampled (dx, dy) relative to the image grid: each output pixel
// takes the component sample that covers it.
struct ComponentView {
  const opj_image_comp_t* comp;
  std::vector<uint32_t> columns;  // component column for each output column
};

bool UsableComponent(const opj_image_comp_t& c) {
  return c.data != nullptr && c.w > 0 && c.h > 0 && c.dx > 0 && c.dy > 0 && c.prec >= 1 &&
         c.prec <= 31 && c.factor == 0;
}

uint32_t ComponentIndex(uint64_t imagePos, uint32_t step, uint32_t compOrigin, uint32_t size) {
  const uint64_t k = imagePos / step;
  if (k < compOrigin) return 0;
  return static_cast<uint32_t>(std::min<uint64_t>(k - compOrigin, size - 1));
}

bool StoreImage(const opj_image_t& j2k, CPicloImage* image) {
  const uint32_t width = j2k.x1 - j2k.x0;
  const uint32_t height = j2k.y1 - j2k.y0;
  const int channels = j2k.numcomps >= 3 ? 3 : 1;
  ComponentView views[3];
  std::vector<ComponentScale> scales;
  for (int c = 0; c < channels; ++c) {
    const opj_image_comp_t& comp = j2k.comps[c];
    if (!UsableComponent(comp)) return false;
    views[c].comp = &comp;
    views[c].columns.resize(width);
    for (uint32_t x = 0; x < width; ++x)
      views[c].columns[x] = ComponentIndex(uint64_t{j2k.x0} + x, comp.dx, comp.x0, comp.w);
    scales.emplace_back(comp);
  }
  if (!image->Create(width, height, 24, 0, nullptr)) return false;

  for (uint32_t y = 0; y < height; ++y) {
    uint8_t* out = image->GetPixelAddress(0, y);
    for (int c = 0; c < channels; ++c) {
      const opj_image_comp_t& comp = *views[c].comp;
      const uint32_t row = ComponentIndex(uint64_t{j2k.y0} + y, comp.dy, comp.y0, comp.h);
      const OPJ_INT32* in = comp.data + static_cast<size_t>(row) * comp.w;
      const uint32_t* columns = views[c].columns.data();
      const ComponentScale& scale = scales[c];
      // Channel c of n lands at byte n - 1 - c: red at 2, blue at 0; grey at 0 first.
      uint8_t* dst = out + (channels - 1 - c);
      for (uint32_t x = 0; x < width; ++x) dst[x * 3] = scale(in[columns[x]]);
    }
    if (channels == 1)
      for (uint32_t x = 0; x < width; ++x) out[x * 3 + 1] = out[x * 3 + 2] = out[x * 3];
  }
  return true;
}

bool HeaderFits(const opj_image_t& j2k) {
  if (j2k.numcomps == 0 || j2k.x1 <= j2k.x0 || j2k.y1 <= j2k.y0) return false;
  if (!CPicloImage::FitsLimits(j2k.x1 - j2k.x0, j2k.y1 - j2k.y0, 24)) return false;
  uint64_t bytes = 0;
  for (uint32_t c = 0; c < j2k.numcomps; ++c) {
    const opj_image_comp_t& comp = j2k.comps[c];
    if (comp.dx == 0 || comp.dy == 0) return false;
    bytes += uint64_t{comp.w} * comp.h * 4;
    if (bytes > kMaxComponentBytes) return false;
  }
  return true;
}

}  // namespace

int PicloLoadJpeg2000(CPicloImage* image, IPicloIO* io) {
  image->Destroy();
  const int32_t size = io->GetSize();
  if (size <= 0) return 0;

  // A JP2 file opens with its signature box; anything else is taken as a codestream.
  uint8_t start[8] = {};
  const bool isJp2 = io->Read(start, sizeof start) && std::memcmp(start + 4, "jP  ", 4) == 0;
  if (io->Seek(0, 0) != 0) return 0;

  std::unique_ptr<opj_stream_t, StreamDeleter> stream(opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE));
  if (!stream) return 0;
  opj_stream_set_user_data(stream.get(), io, nullptr);
  opj_stream_set_user_data_length(stream.get(), static_cast<OPJ_UINT64>(size));
  opj_stream_set_read_function(stream.get(), PicloJ2kRead);
  opj_stream_set_skip_function(stream.get(), PicloJ2kSkip);
  opj_stream_set_seek_function(stream.get(), PicloJ2kSeek);

  std::unique_ptr<opj_codec_t, CodecDeleter> codec(opj_create_decompress(isJp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K));
  if (!codec) return 0;
  opj_set_info_handler(codec.get(), PicloJ2kSilent, nullptr);
  opj_set_warning_handler(codec.get(), PicloJ2kSilent, nullptr);
  opj_set_error_handler(codec.get(), PicloJ2kSilent, nullptr);
  opj_dparameters_t parameters;
  opj_set_default_decoder_parameters(&parameters);
  if (!opj_setup_decoder(codec.get(), &parameters)) return 0;
  // Strict: a truncated codestream is an error, not a picture with missing detail.
  if (!opj_decoder_set_strict_mode(codec.get(), OPJ_TRUE)) return 0;
  // Worker threads pay off on page-sized files; small ones decode faster without
  // starting them. The library takes the count only before the header is read, so
  // the file's size stands in for the picture's.
  if (opj_has_thread_support() && static_cast<uint32_t>(size) >= kThreadedFileBytes) {
    const uint32_t threads = std::clamp<uint32_t>(std::thread::hardware_concurrency(), 1, kMaxThreads);
    opj_codec_set_threads(codec.get(), static_cast<int>(threads));
  }
  opj_image_t* raw = nullptr;
  if (!opj_read_header(stream.get(), codec.get(), &raw)) {
    opj_image_destroy(raw);
    return 0;
  }
  std::unique_ptr<opj_image_t, ImageDeleter> j2k(raw);
  if (!HeaderFits(*j2k)) return 0;
  if (!opj_decode(codec.get(), stream.get(), j2k.get())) return 0;
  if (!opj_end_decompress(codec.get(), stream.get())) return 0;
  // The palette, when there was one, may have changed the components.
  if (j2k->numcomps == 0 || j2k->x1 <= j2k->x0 || j2k->y1 <= j2k->y0) return 0;
  return StoreImage(*j2k, image) ? 1 : 0;
}
