// JPEG XR decoding through jxrlib's glue layer, with a pixel sink of our own in place of
// the codec's encoder, so that decoded rows land straight in a CPicloImage. jxrlib reads
// past its buffers on damaged files (found by fuzzing): only the decode helper runs
// this (imaging/PicloIsolate.h).

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "imaging/PicloIO.h"
#include "imaging/PicloImage.h"
#include "imaging/PicloJpegXRCodec.h"
#include "imaging/helper/PicloHelper.h"

namespace {

// The codec addresses a decoded row by its offset from the picture's first row, in the
// wider of the file's and the target's pixel formats: keep that well inside 32 bits.
constexpr uint64_t kCodecBufferLimit = 2 * kPicloMaxImageBytes;
// Rows decoded at a time when the file's pixel rows are wider than the picture's: a whole
// number of the codec's 16-row macroblock rows.
constexpr uint32_t kBandRows = 64;

// The page as the codec's stream reads it, in place.
class CPicloPageIO : public IPicloIO {
 public:
  explicit CPicloPageIO(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  bool Read(void* buffer, uint32_t count) override {
    const size_t left = bytes_.size() - static_cast<size_t>(pos_);
    const size_t n = std::min<size_t>(count, left);
    if (n > 0) std::memcpy(buffer, bytes_.data() + pos_, n);
    pos_ += static_cast<int32_t>(n);
    return n == count;
  }
  bool Write(const void*, uint32_t) override { return false; }
  int32_t Seek(int32_t offset, int origin) override {
    const int64_t size = static_cast<int64_t>(bytes_.size());
    const int64_t base = origin == 1 ? pos_ : origin == 2 ? size : 0;
    const int64_t target = base + offset;
    if (target < 0 || target > size) return -1;
    pos_ = static_cast<int32_t>(target);
    return pos_;
  }
  int32_t Tell() override { return pos_; }
  int32_t GetSize() override { return static_cast<int32_t>(bytes_.size()); }

 private:
  std::span<const uint8_t> bytes_;
  int32_t pos_ = 0;
};

ERR PicloCreateWMPStream(PKImageDecode** decoder, IPicloIO* io) {
  WMPStream* stream = nullptr;
  ERR err = PicloCreateStream(&stream, io);
  if (Failed(err)) return err;
  err = PKImageDecode_Create_WMP(decoder);
  if (Failed(err)) {
    stream->Close(&stream);
    return err;
  }
  err = (*decoder)->Initialize(*decoder, stream);
  // From here releasing the decoder closes the stream; before, it is closed here.
  if (Failed(err)) {
    stream->Close(&stream);
    return err;
  }
  (*decoder)->fStreamOwner = 1;
  return err;
}

// ---- pixel sink: an encoder whose pixels land in a CPicloImage, from the image row of
// its current-line count on (the count then moves past them)

ERR PicloSinkWritePixels(PKImageEncode* sink, U32 lines, U8* pixels, U32 stride) {
  auto* image = reinterpret_cast<CPicloImage*>(sink->pStream->state.buf.pbBuf);
  U32 bytesPerPixel = 3;
  bool grey = false;
  if (IsEqualGUID(sink->guidPixFormat, GUID_PKPixelFormat32bppBGRA)) {
    bytesPerPixel = 4;
  } else if (IsEqualGUID(sink->guidPixFormat, GUID_PKPixelFormat8bppGray)) {
    bytesPerPixel = 1;
    grey = true;
  }
  uint64_t rowBytes = uint64_t{sink->uWidth} * bytesPerPixel;
  if (stride < rowBytes) return WMP_errInvalidParameter;
  // The rows must fit the image they are written into.
  uint32_t destBytesPerPixel = grey ? 3 : bytesPerPixel;
  const U32 first = sink->idxCurrentLine;
  if (sink->uWidth > static_cast<U32>(image->nWidth) || first > static_cast<U32>(image->nHeight) ||
      lines > static_cast<U32>(image->nHeight) - first || destBytesPerPixel != image->nBytesPerPixel)
    return WMP_errInvalidParameter;
  for (U32 k = lines; k-- > 0;) {
    const U8* s = pixels + size_t{k} * stride;
    uint8_t* d = image->GetPixelAddress(0, static_cast<int32_t>(first + k));
    if (grey) {
      for (U32 x = 0; x < sink->uWidth; ++x, d += 3) d[0] = d[1] = d[2] = s[x];
    } else {
      std::memcpy(d, s, rowBytes);
    }
  }
  sink->idxCurrentLine += lines;
  return WMP_errSuccess;
}

ERR PicloCreatePixelSink(PKImageEncode** sink) {
  ERR err = PKImageEncode_Create(sink);
  if (Failed(err)) return err;
  (*sink)->WritePixels = PicloSinkWritePixels;
  return err;
}
// Bytes a pixel takes in a pixel format, as the codec's copy buffer lays it out.
uint64_t FormatBytesPerPixel(const PKPixelFormatGUID& format) {
  PKPixelInfo info;
  std::memset(&info, 0, sizeof info);
  info.pGUIDPixFmt = &format;
  if (Failed(PixelFormatLookup(&info, LOOKUP_FORWARD))) return 16;  // widest known format
  return (info.cbitUnit + 7) / 8;
}

// True when the codec can decode the whole frame into the image's own rows: each row
// holds a row of the file's pixel format (the converter then works in place).
bool DecodesInPlace(PKImageDecode* decoder, const CPicloImage* image, const PKRect* rect) {
  PKPixelFormatGUID fileFormat = GUID_PKPixelFormatDontCare;
  decoder->GetPixelFormat(decoder, &fileFormat);
  return rect->X == 0 && rect->Y == 0 && rect->Width == image->nWidth && rect->Height == image->nHeight &&
         uint64_t{static_cast<uint32_t>(rect->Width)} * FormatBytesPerPixel(fileFormat) <= image->nPitch;
}

// Grey rows decoded one byte a pixel into a 24-bit image, widened in place from the
// right, where no byte is read after it is written.
void WidenGreyRows(CPicloImage* image) {
  for (int32_t y = 0; y < image->nHeight; ++y) {
    uint8_t* row = image->pBits + size_t{image->nPitch} * static_cast<uint32_t>(y);
    for (int32_t x = image->nWidth; x-- > 0;) row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = row[x];
  }
}

// A decode that fails inside the codec leaves its codec contexts allocated; the
// decoder's own Release does not free them. The codec frees a plane's context itself once
// it has decoded the plane's last macroblock row, and only then counts that row as
// decoded, so the count tells which contexts are still live.
void ReleaseFailedDecode(PKImageDecode* decoder) {
  const size_t height = decoder->WMP.wmiI.cROIHeight;
  auto ended = [height](size_t nextRow) { return nextRow > 0 && 16 * (nextRow - 1) >= height; };
  if (decoder->WMP.ctxSC != nullptr && !ended(decoder->WMP.DecoderCurrMBRow))
    ImageStrDecTerm(decoder->WMP.ctxSC);
  if (decoder->WMP.ctxSC_Alpha != nullptr && !ended(decoder->WMP.DecoderCurrAlphaMBRow))
    ImageStrDecTerm(decoder->WMP.ctxSC_Alpha);
  decoder->WMP.ctxSC = nullptr;
  decoder->WMP.ctxSC_Alpha = nullptr;
}

// Decodes the region band by band (the codec goes on where the band before it ended)
// into a buffer of a band's rows in the wider of the two pixel formats, converts each
// band there and hands it to the sink. A picture stored upside down comes out of the
// codec bottom band first.
ERR DecodeInBands(PKImageDecode* decoder, PKFormatConverter* converter, PKImageEncode* sink,
                  const PKPixelFormatGUID& target, const PKRect* rect) {
  PKPixelFormatGUID fileFormat = GUID_PKPixelFormatDontCare;
  decoder->GetPixelFormat(decoder, &fileFormat);
  const ORIENTATION orientation = decoder->WMP.wmiI.oOrientation;
  const bool upsideDown = orientation == O_FLIPV || orientation == O_FLIPVH;
  const uint64_t fileBytes = FormatBytesPerPixel(fileFormat), targetBytes = FormatBytesPerPixel(target);
  const uint64_t stride = uint64_t{static_cast<uint32_t>(rect->Width)} * std::max(fileBytes, targetBytes);
  const uint32_t height = static_cast<uint32_t>(rect->Height);
  const uint32_t bandRows = std::min(kBandRows, height);
  if (stride > UINT32_MAX) return WMP_errInvalidParameter;
  // Zeroed as the codec's own buffer is: the converter reads whole file-format pixels
  // where the codec may have written fewer bytes.
  std::unique_ptr<U8[]> band(new (std::nothrow) U8[stride * bandRows]());
  if (band == nullptr) return WMP_errOutOfMemory;
  for (uint32_t y = 0; y < height; y += bandRows) {
    const PKRect rows = {rect->X, rect->Y + static_cast<I32>(y), rect->Width,
                         static_cast<I32>(std::min(bandRows, height - y))};
    const U32 lines = static_cast<U32>(rows.Height);
    ERR err = converter->Copy(converter, &rows, band.get(), static_cast<U32>(stride));
    sink->idxCurrentLine = upsideDown ? height - y - lines : y;
    if (!Failed(err)) err = sink->WritePixels(sink, lines, band.get(), static_cast<U32>(stride));
    if (Failed(err)) return err;
  }
  return WMP_errSuccess;
}

// Decodes the current frame through the converter into the image.
ERR DecodeFrame(PKCodecFactory* codecFactory, PKFactory* factory, PKImageDecode* decoder,
                CPicloImage* image, const PKPixelFormatGUID& target, PKRect* rect) {
  PKFormatConverter* converter = nullptr;
  PKImageEncode* sink = nullptr;
  WMPStream* memory = nullptr;
  ERR err = codecFactory->CreateFormatConverter(&converter);
  if (!Failed(err)) err = converter->Initialize(converter, decoder, nullptr, target);
  if (!Failed(err)) err = factory->CreateStreamFromMemory(&memory, image, 0);
  if (!Failed(err)) err = PicloCreatePixelSink(&sink);
  if (!Failed(err)) err = sink->Initialize(sink, memory, nullptr, 0);
  if (!Failed(err)) err = sink->SetPixelFormat(sink, target);
  if (!Failed(err)) err = sink->SetSize(sink, rect->Width, rect->Height);
  if (!Failed(err)) {
    Float rx = 0, ry = 0;
    decoder->GetResolution(decoder, &rx, &ry);
    decoder->WMP.ctxSC = nullptr;
    decoder->WMP.ctxSC_Alpha = nullptr;
    if (DecodesInPlace(decoder, image, rect)) {
      // Straight into the image's rows, which hold the file's pixels as well as the
      // converted ones: no whole-picture buffer of the codec's beside it.
      err = converter->Copy(converter, rect, image->pBits, image->nPitch);
      if (!Failed(err) && image->nBytesPerPixel == 3 && IsEqualGUID(target, GUID_PKPixelFormat8bppGray))
        WidenGreyRows(image);
    } else {
      err = DecodeInBands(decoder, converter, sink, target, rect);
    }
    if (Failed(err)) ReleaseFailedDecode(decoder);
  }
  PicloReleaseEncoder(sink, memory);
  if (converter != nullptr) converter->Release(&converter);
  return err;
}

int DecodeJpegXR(CPicloImage* image, IPicloIO* io, PKFactory* factory, PKCodecFactory* codecFactory,
                 PKImageDecode* decoder) {
  PKPixelFormatGUID fileFormat = GUID_PKPixelFormatDontCare;
  decoder->GetPixelFormat(decoder, &fileFormat);
  PKPixelFormatGUID target = GUID_PKPixelFormat24bppBGR;
  uint16_t depth = 24;
  if (IsEqualGUID(fileFormat, GUID_PKPixelFormat32bppBGRA)) {
    target = GUID_PKPixelFormat32bppBGRA;
    depth = 32;
  } else if (IsEqualGUID(fileFormat, GUID_PKPixelFormat8bppGray)) {
    target = GUID_PKPixelFormat8bppGray;
  }
  // The codec reads what is left of a cut file and decodes the missing part from
  // nothing; a file shorter than its own directory says is damaged.
  int64_t size = io->GetSize();
  const WmpDEMisc& misc = decoder->WMP.wmiDEMisc;
  if (uint64_t{misc.uImageOffset} + misc.uImageByteCount > static_cast<uint64_t>(size)) return 0;
  // jxrlib's own encoder records the whole file's size as the alpha plane's byte
  // count, so only the plane's start can be checked.
  if (misc.uAlphaOffset != 0 && misc.uAlphaOffset >= static_cast<uint64_t>(size)) return 0;

  PKPixelInfo info;
  std::memset(&info, 0, sizeof info);
  info.pGUIDPixFmt = &target;
  if (Failed(PixelFormatLookup(&info, LOOKUP_FORWARD))) return 0;

  CWMImageInfo& ii = decoder->WMP.wmiI;
  decoder->WMP.wmiSCP.uAlphaMode = 2;
  decoder->WMP.wmiSCP.sbSubband = SB_ALL;
  decoder->WMP.bIgnoreOverlap = FALSE;
  ii.cfColorFormat = info.cfColorFormat;
  ii.bdBitDepth = info.bdBitDepth;
  ii.cBitsPerUnit = info.cbitUnit;
  ii.cThumbnailWidth = ii.cWidth;
  ii.cThumbnailHeight = ii.cHeight;
  ii.bSkipFlexbits = FALSE;
  ii.cROILeftX = 0;
  ii.cROITopY = 0;
  ii.cROIWidth = ii.cThumbnailWidth;
  ii.cROIHeight = ii.cThumbnailHeight;

  uint64_t width = ii.cROIWidth, height = ii.cROIHeight;
  if (!CPicloImage::FitsLimits(width, height, depth)) return 0;
  uint64_t widest = FormatBytesPerPixel(fileFormat) > 4 ? FormatBytesPerPixel(fileFormat) : 4;
  if (width * height * widest > kCodecBufferLimit) return 0;
  if (!image->Create(static_cast<uint32_t>(width), static_cast<uint32_t>(height), depth, 0, nullptr)) return 0;

  PKRect rect = {0, 0, static_cast<I32>(width), static_cast<I32>(height)};
  U32 frames = 0;
  ERR err = decoder->GetFrameCount(decoder, &frames);
  if (Failed(err)) return 0;
  for (U32 i = 0;; ++i) {
    err = DecodeFrame(codecFactory, factory, decoder, image, target, &rect);
    if (Failed(err)) return 0;
    if (i + 1 >= frames) break;
    err = decoder->SelectFrame(decoder, i + 1);
    if (Failed(err)) return 0;
  }
  return 1;
}

}  // namespace

int PicloDecodeJpegXRInProcess(CPicloImage* image, std::span<const uint8_t> page) {
  image->Destroy();
  if (page.empty() || page.size() > static_cast<size_t>(INT32_MAX)) return 0;
  CPicloPageIO stream(page);
  IPicloIO* io = &stream;
  PKFactory* factory = nullptr;
  PKCodecFactory* codecFactory = nullptr;
  PKImageDecode* decoder = nullptr;
  int result = 0;
  if (!Failed(PKCreateFactory(&factory, PK_SDK_VERSION)) &&
      !Failed(PKCreateCodecFactory(&codecFactory, WMP_SDK_VERSION)) &&
      !Failed(PicloCreateWMPStream(&decoder, io))) {
    result = DecodeJpegXR(image, io, factory, codecFactory, decoder);
  }
  if (decoder != nullptr) decoder->Release(&decoder);
  if (codecFactory != nullptr) codecFactory->Release(&codecFactory);
  if (factory != nullptr) factory->Release(&factory);
  return result;
}
