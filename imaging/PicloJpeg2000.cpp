// JPEG 2000 (JP2 files and raw codestreams) through OpenJPEG, at full resolution, as a
// 24-bit picture: three or more components give colour from components 0, 1 and 2,
// fewer give grey from component 0. JP2 palettes are applied by the library.
// Pictures of several tiles decode one tile at a time straight into the picture; one
// tile (and a JP2 header that reshapes the components, which the library applies only
// to the whole picture) decodes whole, into the library's 32-bit planes first.

#include <openjpeg.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "imaging/PicloDecodeUtil.h"
#include "imaging/PicloDecoders.h"
#include "imaging/PicloImage.h"
#include "imaging/PicloInternal.h"

using namespace tomelet;

namespace {

// The library keeps every component as 32-bit samples while it decodes; more than this
// for all components together is refused before it allocates.
constexpr uint64_t kMaxComponentBytes = 2 * kPicloMaxImageBytes;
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
// takes the component sample that covers it, clamped into the component.
uint32_t CeilDiv(uint32_t a, uint32_t b) { return static_cast<uint32_t>((uint64_t{a} + b - 1) / b); }

uint32_t ComponentIndex(uint64_t imagePos, uint32_t step, uint32_t compOrigin, uint32_t size) {
  const uint64_t k = imagePos / step;
  if (k < compOrigin) return 0;
  return static_cast<uint32_t>(std::min<uint64_t>(k - compOrigin, size - 1));
}

bool UsableGeometry(const opj_image_comp_t& c) {
  return c.dx > 0 && c.dy > 0 && c.prec >= 1 && c.prec <= 31 && c.factor == 0;
}

// Where each output column and row finds its sample in one component that spans
// [origin, origin + size) of the component grid.
struct ComponentMap {
  std::vector<uint32_t> columns;
  std::vector<uint32_t> rows;

  void Build(const opj_image_t& j2k, const opj_image_comp_t& comp, uint32_t x0, uint32_t w, uint32_t y0, uint32_t h) {
    const uint32_t width = j2k.x1 - j2k.x0, height = j2k.y1 - j2k.y0;
    columns.resize(width);
    rows.resize(height);
    for (uint32_t x = 0; x < width; ++x) columns[x] = ComponentIndex(uint64_t{j2k.x0} + x, comp.dx, x0, w);
    for (uint32_t y = 0; y < height; ++y) rows[y] = ComponentIndex(uint64_t{j2k.y0} + y, comp.dy, y0, h);
  }
};

// The output positions [first, last) whose component index lies in [from, to): the
// indices grow with the position.
std::pair<uint32_t, uint32_t> Span(const std::vector<uint32_t>& index, uint32_t from, uint32_t to) {
  const auto first = std::lower_bound(index.begin(), index.end(), from);
  const auto last = std::lower_bound(first, index.end(), to);
  return {static_cast<uint32_t>(first - index.begin()), static_cast<uint32_t>(last - index.begin())};
}

// Grey pictures repeat byte 0 of each pixel of the rectangle into bytes 1 and 2.
void SpreadGrey(CPicloImage* image, uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1) {
  for (uint32_t y = y0; y < y1; ++y) {
    uint8_t* out = image->GetPixelAddress(0, y);
    for (uint32_t x = x0; x < x1; ++x) out[x * 3 + 1] = out[x * 3 + 2] = out[x * 3];
  }
}

bool StoreImage(const opj_image_t& j2k, CPicloImage* image) {
  const uint32_t width = j2k.x1 - j2k.x0;
  const uint32_t height = j2k.y1 - j2k.y0;
  const int channels = j2k.numcomps >= 3 ? 3 : 1;
  ComponentMap maps[3];
  std::vector<ComponentScale> scales;
  for (int c = 0; c < channels; ++c) {
    const opj_image_comp_t& comp = j2k.comps[c];
    if (!UsableGeometry(comp) || comp.data == nullptr || comp.w == 0 || comp.h == 0) return false;
    maps[c].Build(j2k, comp, comp.x0, comp.w, comp.y0, comp.h);
    scales.emplace_back(comp);
  }
  if (!image->Create(width, height, 24, 0, nullptr)) return false;

  for (uint32_t y = 0; y < height; ++y) {
    uint8_t* out = image->GetPixelAddress(0, y);
    for (int c = 0; c < channels; ++c) {
      const opj_image_comp_t& comp = j2k.comps[c];
      const OPJ_INT32* in = comp.data + static_cast<size_t>(maps[c].rows[y]) * comp.w;
      const uint32_t* columns = maps[c].columns.data();
      const ComponentScale& scale = scales[c];
      // Channel c of n lands at byte n - 1 - c: red at 2, blue at 0; grey at 0 first.
      uint8_t* dst = out + (channels - 1 - c);
      for (uint32_t x = 0; x < width; ++x) dst[x * 3] = scale(in[columns[x]]);
    }
  }
  if (channels == 1) SpreadGrey(image, 0, width, 0, height);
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

// JP2 palettes, component mappings and channel definitions are applied by the library
// only when it decodes the whole picture; a file with any of them is decoded so. Walks
// the top-level boxes to the header box and looks at its children; a header it cannot
// walk counts as having them.
bool Jp2ReshapesComponents(IPicloIO* io) {
  const int32_t size = io->GetSize();
  if (size <= 0) return true;
  const auto end = static_cast<uint64_t>(size);
  uint64_t pos = 0, limit = end;
  for (int boxes = 0; boxes < 256 && pos + 8 <= limit; ++boxes) {
    SJp2Box box;
    if (!ReadJp2Box(io, pos, limit, &box) || box.length > limit - pos) return true;
    if (box.Is("jp2h")) {
      limit = pos + box.length;  // its children, and nothing after it
      pos += box.header;
      continue;
    }
    if (box.Reshapes()) return true;
    if (box.Is("jp2c")) return true;  // no header box before the codestream
    pos += box.length;
  }
  return limit == end;  // a header box was walked to its end
}

// The library's stream, codec and header over one IPicloIO, ready to decode.
struct Decoder {
  std::unique_ptr<opj_stream_t, StreamDeleter> stream;
  std::unique_ptr<opj_codec_t, CodecDeleter> codec;
  std::unique_ptr<opj_image_t, ImageDeleter> header;
  bool isJp2 = false;

  bool Open(IPicloIO* io, uint32_t threads) {
    const int32_t size = io->GetSize();
    if (size <= 0) return false;
    // A JP2 file opens with its signature box; anything else is taken as a codestream.
    uint8_t start[8] = {};
    isJp2 = io->Read(start, sizeof start) && std::memcmp(start + 4, "jP  ", 4) == 0;
    if (io->Seek(0, 0) != 0) return false;

    stream.reset(opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE));
    if (!stream) return false;
    opj_stream_set_user_data(stream.get(), io, nullptr);
    opj_stream_set_user_data_length(stream.get(), static_cast<OPJ_UINT64>(size));
    opj_stream_set_read_function(stream.get(), PicloJ2kRead);
    opj_stream_set_skip_function(stream.get(), PicloJ2kSkip);
    opj_stream_set_seek_function(stream.get(), PicloJ2kSeek);

    codec.reset(opj_create_decompress(isJp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K));
    if (!codec) return false;
    opj_set_info_handler(codec.get(), PicloJ2kSilent, nullptr);
    opj_set_warning_handler(codec.get(), PicloJ2kSilent, nullptr);
    opj_set_error_handler(codec.get(), PicloJ2kSilent, nullptr);
    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    if (!opj_setup_decoder(codec.get(), &parameters)) return false;
    // Strict: a truncated codestream is an error, not a picture with missing detail.
    if (!opj_decoder_set_strict_mode(codec.get(), OPJ_TRUE)) return false;
    // Worker threads pay off on page-sized files; small ones decode faster without
    // starting them. The library takes the count only before the header is read, so
    // the file's size stands in for the picture's.
    if (threads == 0) threads = std::thread::hardware_concurrency();
    threads = std::clamp<uint32_t>(threads, 1, kPicloJpeg2000MaxThreads);
    if (opj_has_thread_support() && static_cast<uint32_t>(size) >= kThreadedFileBytes && threads > 1)
      opj_codec_set_threads(codec.get(), static_cast<int>(threads));
    opj_image_t* raw = nullptr;
    if (!opj_read_header(stream.get(), codec.get(), &raw)) {
      opj_image_destroy(raw);
      return false;
    }
    header.reset(raw);
    return HeaderFits(*header);
  }
};

// Every component decoded at once into the library's 32-bit planes, then converted.
int DecodeWhole(Decoder& d, CPicloImage* image) {
  opj_image_t* j2k = d.header.get();
  if (!opj_decode(d.codec.get(), d.stream.get(), j2k)) return 0;
  if (!opj_end_decompress(d.codec.get(), d.stream.get())) return 0;
  // The palette, when there was one, may have changed the components.
  if (j2k->numcomps == 0 || j2k->x1 <= j2k->x0 || j2k->y1 <= j2k->y0) return 0;
  return StoreImage(*j2k, image) ? 1 : 0;
}

// The tile grid as the codestream declares it.
struct TileGrid {
  uint32_t tx0 = 0, ty0 = 0, tdx = 0, tdy = 0, tw = 0, th = 0;

  bool Read(opj_codec_t* codec) {
    opj_codestream_info_v2_t* info = opj_get_cstr_info(codec);
    if (info == nullptr) return false;
    tx0 = info->tx0, ty0 = info->ty0, tdx = info->tdx, tdy = info->tdy, tw = info->tw, th = info->th;
    opj_destroy_cstr_info(&info);
    return tdx > 0 && tdy > 0 && tw > 0 && th > 0;
  }
  uint64_t Count() const { return uint64_t{tw} * th; }
};

// One component's place in the decoded tile buffer: its samples as the library stores
// them there (1, 2 or 4 bytes by precision, signed or not), row after row.
struct TileComponent {
  uint32_t x0 = 0, x1 = 0, y0 = 0, y1 = 0;  // on the component's grid
  uint32_t bytes = 1;
  bool sgnd = false;
  size_t offset = 0;

  int32_t Sample(const uint8_t* data, uint32_t column, uint32_t row) const {
    const uint8_t* p = data + offset + (size_t{row} * (x1 - x0) + column) * bytes;
    switch (bytes) {
      case 1:
        return sgnd ? static_cast<int32_t>(static_cast<int8_t>(*p)) : *p;
      case 2: {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return sgnd ? static_cast<int32_t>(static_cast<int16_t>(v)) : v;
      }
      default: {
        int32_t v;
        std::memcpy(&v, p, 4);
        return v;
      }
    }
  }
};

// Tile by tile, each tile's samples converted straight into the picture, so the
// library never holds more than one tile's 32-bit planes.
int DecodeTiles(Decoder& d, const TileGrid& grid, CPicloImage* image) {
  const opj_image_t& j2k = *d.header;
  const uint32_t width = j2k.x1 - j2k.x0, height = j2k.y1 - j2k.y0;
  const int channels = j2k.numcomps >= 3 ? 3 : 1;
  // Each component spans [ceil(x0 / dx), ceil(x1 / dx)) of its grid, as in the whole
  // decode's planes.
  struct Plane {
    uint32_t x0, w, y0, h;
  };
  std::vector<Plane> planes(j2k.numcomps);
  for (uint32_t c = 0; c < j2k.numcomps; ++c) {
    const opj_image_comp_t& comp = j2k.comps[c];
    if (!UsableGeometry(comp)) return 0;
    Plane& p = planes[c];
    p.x0 = CeilDiv(j2k.x0, comp.dx), p.y0 = CeilDiv(j2k.y0, comp.dy);
    p.w = CeilDiv(j2k.x1, comp.dx) - p.x0, p.h = CeilDiv(j2k.y1, comp.dy) - p.y0;
    if (p.w == 0 || p.h == 0) return 0;
  }
  ComponentMap maps[3];
  std::vector<ComponentScale> scales;
  for (int c = 0; c < channels; ++c) {
    maps[c].Build(j2k, j2k.comps[c], planes[c].x0, planes[c].w, planes[c].y0, planes[c].h);
    scales.emplace_back(j2k.comps[c]);
  }
  if (!image->Create(width, height, 24, 0, nullptr)) return 0;

  std::vector<TileComponent> parts(j2k.numcomps);
  // The tile's rectangle on the image grid, and the buffer size it needs.
  auto layOut = [&](uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
    uint64_t size = 0;
    for (uint32_t c = 0; c < j2k.numcomps; ++c) {
      const opj_image_comp_t& comp = j2k.comps[c];
      TileComponent& t = parts[c];
      t.x0 = CeilDiv(x0, comp.dx), t.x1 = CeilDiv(x1, comp.dx);
      t.y0 = CeilDiv(y0, comp.dy), t.y1 = CeilDiv(y1, comp.dy);
      t.bytes = comp.prec <= 8 ? 1 : comp.prec <= 16 ? 2 : 4;
      t.sgnd = comp.sgnd != 0;
      t.offset = static_cast<size_t>(size);
      size += uint64_t{t.x1 - t.x0} * (t.y1 - t.y0) * t.bytes;
    }
    return size;
  };
  auto store = [&](const uint8_t* data) {
    for (int c = 0; c < channels; ++c) {
      const TileComponent& t = parts[c];
      const Plane& p = planes[c];
      // The output pixels whose sample lies in this tile: each sample belongs to
      // exactly one tile, so every pixel is written once.
      const auto [xa, xb] = Span(maps[c].columns, t.x0 - p.x0, t.x1 - p.x0);
      const auto [ya, yb] = Span(maps[c].rows, t.y0 - p.y0, t.y1 - p.y0);
      const ComponentScale& scale = scales[c];
      for (uint32_t y = ya; y < yb; ++y) {
        const uint32_t row = maps[c].rows[y] + p.y0 - t.y0;
        uint8_t* dst = image->GetPixelAddress(0, y) + (channels - 1 - c);
        for (uint32_t x = xa; x < xb; ++x) dst[x * 3] = scale(t.Sample(data, maps[c].columns[x] + p.x0 - t.x0, row));
      }
      if (channels == 1) SpreadGrey(image, xa, xb, ya, yb);
    }
  };
  auto cell = [&](uint64_t index, uint32_t* x0, uint32_t* y0, uint32_t* x1, uint32_t* y1) {
    const uint64_t i = index % grid.tw, j = index / grid.tw;
    *x0 = static_cast<uint32_t>(std::max<uint64_t>(grid.tx0 + i * grid.tdx, j2k.x0));
    *x1 = static_cast<uint32_t>(std::min<uint64_t>(grid.tx0 + (i + 1) * grid.tdx, j2k.x1));
    *y0 = static_cast<uint32_t>(std::max<uint64_t>(grid.ty0 + j * grid.tdy, j2k.y0));
    *y1 = static_cast<uint32_t>(std::min<uint64_t>(grid.ty0 + (j + 1) * grid.tdy, j2k.y1));
    return *x0 < *x1 && *y0 < *y1;
  };

  std::vector<uint8_t> buffer;
  std::vector<bool> seen(static_cast<size_t>(grid.Count()), false);
  // As many tiles as the grid holds are decoded, as the whole decode does; what
  // follows them is left to the end of the decode.
  for (uint64_t decoded = 0; decoded < grid.Count(); ++decoded) {
    OPJ_UINT32 index = 0, size = 0, comps = 0;
    OPJ_INT32 x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    OPJ_BOOL more = OPJ_FALSE;
    if (!opj_read_tile_header(d.codec.get(), d.stream.get(), &index, &size, &x0, &y0, &x1, &y1, &comps, &more))
      return 0;
    if (!more) break;
    // What the stream says of the tile must be the grid's own cell before any of it
    // is used.
    uint32_t cx0, cy0, cx1, cy1;
    if (index >= grid.Count() || comps != j2k.numcomps || !cell(index, &cx0, &cy0, &cx1, &cy1)) return 0;
    if (x0 < 0 || y0 < 0 || static_cast<uint32_t>(x0) != cx0 || static_cast<uint32_t>(y0) != cy0 ||
        static_cast<uint32_t>(x1) != cx1 || static_cast<uint32_t>(y1) != cy1)
      return 0;
    if (layOut(cx0, cy0, cx1, cy1) != size) return 0;
    if (buffer.size() < size) buffer.resize(size);
    if (!opj_decode_tile_data(d.codec.get(), index, buffer.data(), size, d.stream.get())) return 0;
    store(buffer.data());
    seen[index] = true;
  }
  if (!opj_end_decompress(d.codec.get(), d.stream.get())) return 0;
  // A tile the codestream leaves out holds zero samples, as in the whole decode.
  for (uint64_t index = 0; index < grid.Count(); ++index) {
    uint32_t cx0, cy0, cx1, cy1;
    if (seen[static_cast<size_t>(index)] || !cell(index, &cx0, &cy0, &cx1, &cy1)) continue;
    const uint64_t size = layOut(cx0, cy0, cx1, cy1);
    if (buffer.size() < size) buffer.resize(static_cast<size_t>(size));
    std::fill_n(buffer.begin(), static_cast<size_t>(size), 0);
    store(buffer.data());
  }
  return 1;
}

}  // namespace

int PicloLoadJpeg2000(CPicloImage* image, IPicloIO* io) { return PicloLoadJpeg2000(image, io, 0); }

int PicloLoadJpeg2000(CPicloImage* image, IPicloIO* io, uint32_t threads) {
  image->Destroy();
  // The header box is looked at first: the library's stream takes over the position.
  const bool reshaped = io->GetSize() > 0 && io->Seek(0, 0) == 0 && Jp2ReshapesComponents(io);
  if (io->Seek(0, 0) != 0) return 0;
  Decoder d;
  if (!d.Open(io, threads)) return 0;
  TileGrid grid;
  if (!grid.Read(d.codec.get())) return 0;
  if (grid.Count() > 1 && !(d.isJp2 && reshaped)) return DecodeTiles(d, grid, image);
  return DecodeWhole(d, image);
}

int PicloLoadJpeg2000Whole(CPicloImage* image, IPicloIO* io) {
  image->Destroy();
  Decoder d;
  return d.Open(io, 0) ? DecodeWhole(d, image) : 0;
}
