#include "imaging/PicloJpegXR.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "imaging/PicloDecoders.h"
#include "imaging/PicloIO.h"
#include "imaging/PicloImage.h"
#include "imaging/PicloInternal.h"
#include "imaging/PicloIsolate.h"

// jxrlib's headers define min and max as macros; they come last and the macros go.
#include <JXRGlue.h>
#undef min
#undef max

namespace {

// The codec addresses a decoded row by its offset from the picture's first row, in the
// wider of the file's and the target's pixel formats: keep that well inside 32 bits.
constexpr uint64_t kCodecBufferLimit = 2 * kPicloMaxImageBytes;
// Rows decoded at a time when the file's pixel rows are wider than the picture's: a whole
// number of the codec's 16-row macroblock rows.
constexpr uint32_t kBandRows = 64;

IPicloIO* StreamIO(WMPStream* stream) { return static_cast<IPicloIO*>(stream->state.pvObj); }

Bool PicloStreamEOS(WMPStream* stream) {
  IPicloIO* io = StreamIO(stream);
  return io->Tell() >= io->GetSize();
}

ERR PicloStreamRead(WMPStream* stream, void* buffer, size_t count) {
  IPicloIO* io = StreamIO(stream);
  int64_t rest = int64_t{io->GetSize()} - io->Tell();
  int64_t n = count > static_cast<size_t>(INT32_MAX) ? rest : static_cast<int64_t>(count);
  if (n >= rest) n = rest;
  if (n <= 0) return WMP_errFail;
  return io->Read(buffer, static_cast<uint32_t>(n)) ? WMP_errSuccess : WMP_errFail;
}

ERR PicloStreamWrite(WMPStream* stream, const void* buffer, size_t count) {
  if (count > static_cast<size_t>(INT32_MAX)) return WMP_errFail;
  return StreamIO(stream)->Write(buffer, static_cast<uint32_t>(count)) ? WMP_errSuccess : WMP_errFail;
}

ERR PicloStreamSetPos(WMPStream* stream, size_t position) {
  if (position > static_cast<size_t>(INT32_MAX)) return WMP_errFail;
  int32_t target = static_cast<int32_t>(position);
  return StreamIO(stream)->Seek(target, 0) == target ? WMP_errSuccess : WMP_errFail;
}

ERR PicloStreamGetPos(WMPStream* stream, size_t* position) {
  int32_t pos = StreamIO(stream)->Tell();
  if (pos < 0) return WMP_errFail;
  *position = static_cast<size_t>(pos);
  return WMP_errSuccess;
}

ERR PicloCreateStream(WMPStream** stream, IPicloIO* io) {
  // The codec frees the record with the C heap when it closes the stream.
  auto* s = static_cast<WMPStream*>(std::calloc(1, sizeof(WMPStream)));
  if (s == nullptr) return WMP_errOutOfMemory;
  s->state.pvObj = io;
  s->Close = CloseWS_Memory;
  s->EOS = PicloStreamEOS;
  s->Read = PicloStreamRead;
  s->Write = PicloStreamWrite;
  s->SetPos = PicloStreamSetPos;
  s->GetPos = PicloStreamGetPos;
  *stream = s;
  return WMP_errSuccess;
}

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

// An encoder's Release closes the stream it was given. The stream stays ours until the
// encoder holds it; an encoder that never got one is freed without a Release.
void ReleaseEncoder(PKImageEncode*& encoder, WMPStream*& stream) {
  if (encoder != nullptr) {
    if (encoder->pStream == stream) stream = nullptr;
    if (encoder->pStream != nullptr)
      encoder->Release(&encoder);
    else
      PKFree(reinterpret_cast<void**>(&encoder));
  }
  if (stream != nullptr) stream->Close(&stream);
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

// ---- pixel source: a decoder whose pixels come from a CPicloImage

ERR PicloSourceCopy(PKImageDecode* source, const PKRect* rect, U8* buffer, U32 stride) {
  auto* image = reinterpret_cast<CPicloImage*>(source->pStream);
  if (rect->X != 0 || rect->Y != 0 || rect->Width != image->nWidth || rect->Height != image->nHeight)
    return WMP_errFail;
  // The codec asks for width * 3 bytes a row; never more than a row holds.
  size_t bytes = stride < image->nPitch ? stride : image->nPitch;
  for (int32_t i = 0; i < image->nHeight; ++i)
    std::memcpy(buffer + size_t(i) * stride, image->pBits + size_t(i) * image->nPitch, bytes);
  return WMP_errSuccess;
}

ERR PicloCreatePixelSource(CPicloImage* image, PKImageDecode** source) {
  ERR err = PKImageDecode_Create(source);
  if (Failed(err)) return err;
  PKImageDecode* s = *source;
  s->Copy = PicloSourceCopy;
  s->guidPixFormat = GUID_PKPixelFormat24bppBGR;
  s->uWidth = static_cast<U32>(image->nWidth);
  s->uHeight = static_cast<U32>(image->nHeight);
  s->fResX = 1.0f;
  s->fResY = 1.0f;
  s->pStream = reinterpret_cast<WMPStream*>(image);
  s->fStreamOwner = 0;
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
  ReleaseEncoder(sink, memory);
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

// jxrlib reads past its buffers on damaged files (found by fuzzing), so the program
// runs this in the decode helper (imaging/PicloIsolate.h).
int PicloDecodeJpegXRInProcess(CPicloImage* image, IPicloIO* io) {
  image->Destroy();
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

int PicloLoadJpegXR(CPicloImage* image, IPicloIO* io) {
  return PicloDecodeIsolated(image, io, PicloIsolatedDecoder::kJpegXR);
}

namespace {

// jxrlib drops the result of some of its writes (the last block among them), so a
// failed write is remembered here and fails the save whatever the codec says.
class WriteFailureLatch : public IPicloIO {
 public:
  explicit WriteFailureLatch(IPicloIO* io) : io_(io) {}
  bool Read(void* buffer, uint32_t count) override { return io_->Read(buffer, count); }
  bool Write(const void* buffer, uint32_t count) override {
    bool ok = io_->Write(buffer, count);
    failed_ = failed_ || !ok;
    return ok;
  }
  int32_t Seek(int32_t offset, int origin) override { return io_->Seek(offset, origin); }
  int32_t Tell() override { return io_->Tell(); }
  int32_t GetSize() override { return io_->GetSize(); }
  bool WriteFailed() const { return failed_; }

 private:
  IPicloIO* io_;
  bool failed_ = false;
};

}  // namespace

bool PicloSaveJpegXRToIO(CPicloImage* image, IPicloIO* target, int quality) {
  if (image->nBitCount != 24 || image->IsEmpty()) return false;
  WriteFailureLatch latch(target);
  IPicloIO* io = &latch;
  CWMIStrCodecParam param;
  std::memset(&param, 0, sizeof param);
  param.bVerbose = FALSE;
  param.uiDefaultQPIndex = static_cast<U8>(quality < 1 ? 1 : quality > 255 ? 255 : quality);
  param.cfColorFormat = YUV_444;
  param.bdBitDepth = BD_LONG;
  param.olOverlap = OL_ONE;
  param.bfBitstreamFormat = FREQUENCY;
  param.cChannel = 3;
  param.uAlphaMode = 0;
  param.sbSubband = SB_ALL;
  param.uiTrimFlexBits = 0;

  PKFactory* factory = nullptr;
  PKCodecFactory* codecFactory = nullptr;
  PKImageEncode* encoder = nullptr;
  PKImageDecode* source = nullptr;
  PKFormatConverter* converter = nullptr;
  WMPStream* stream = nullptr;
  ERR err = PKCreateFactory(&factory, PK_SDK_VERSION);
  if (!Failed(err)) err = PicloCreateStream(&stream, io);
  if (!Failed(err)) err = PKCreateCodecFactory(&codecFactory, WMP_SDK_VERSION);
  if (!Failed(err)) err = codecFactory->CreateCodec(&IID_PKImageWmpEncode, reinterpret_cast<void**>(&encoder));
  if (!Failed(err)) err = encoder->Initialize(encoder, stream, &param, sizeof param);
  if (!Failed(err)) err = PicloCreatePixelSource(image, &source);
  if (!Failed(err)) err = codecFactory->CreateFormatConverter(&converter);
  if (!Failed(err)) err = converter->Initialize(converter, source, nullptr, GUID_PKPixelFormat24bppBGR);
  if (!Failed(err)) err = encoder->SetPixelFormat(encoder, GUID_PKPixelFormat24bppBGR);
  if (!Failed(err)) err = encoder->SetSize(encoder, image->nWidth, image->nHeight);
  if (!Failed(err)) {
    Float rx = 1.0f, ry = 1.0f;
    source->GetResolution(source, &rx, &ry);
    err = encoder->SetResolution(encoder, rx, ry);
  }
  if (!Failed(err)) {
    PKRect rect = {0, 0, image->nWidth, image->nHeight};
    encoder->WriteSource = PKImageEncode_WriteSource;
    err = encoder->WriteSource(encoder, converter, &rect);
  }
  if (converter != nullptr) converter->Release(&converter);
  if (source != nullptr) source->Release(&source);
  ReleaseEncoder(encoder, stream);
  if (codecFactory != nullptr) codecFactory->Release(&codecFactory);
  if (factory != nullptr) factory->Release(&factory);
  return !Failed(err) && !latch.WriteFailed();
}

bool PicloSaveJpegXR(int quality, CPicloImage* image, tomelet::FileHandle& file) {
  CPicloBuffFileIO io(file);
  return PicloSaveJpegXRToIO(image, &io, quality);
}

namespace piclo_jxr {

StreamProbe::StreamProbe(IPicloIO* io) : stream(nullptr) {
  WMPStream* s = nullptr;
  PicloCreateStream(&s, io);
  stream = s;
}

StreamProbe::~StreamProbe() {
  auto* s = static_cast<WMPStream*>(stream);
  if (s != nullptr) s->Close(&s);
}

bool StreamProbe::Eos() { return static_cast<WMPStream*>(stream)->EOS(static_cast<WMPStream*>(stream)); }
long StreamProbe::Read(void* buffer, size_t count) {
  return static_cast<WMPStream*>(stream)->Read(static_cast<WMPStream*>(stream), buffer, count);
}
long StreamProbe::Write(const void* buffer, size_t count) {
  return static_cast<WMPStream*>(stream)->Write(static_cast<WMPStream*>(stream), buffer, count);
}
long StreamProbe::SetPos(size_t position) {
  return static_cast<WMPStream*>(stream)->SetPos(static_cast<WMPStream*>(stream), position);
}
long StreamProbe::GetPos(size_t* position) {
  return static_cast<WMPStream*>(stream)->GetPos(static_cast<WMPStream*>(stream), position);
}

}  // namespace piclo_jxr
