/*
 * Adapts an IPicloIO to jxrlib's WMPStream callbacks and uses it to encode 24-bit images as JPEG
 * XR. Saving wraps the target in a latch that records failed writes, then builds a stream over the
 * latch, an encoder, a pixel source that hands the image's rows to the codec, and a format
 * converter between them. It writes the whole image as one rectangle. Every object created is
 * released afterwards, whichever step failed. StreamProbe reaches the same callbacks through a
 * plain interface, creating the stream in its constructor and closing it in its destructor.
 */
#include "imaging/PicloJpegXR.h"

#include <cstdlib>
#include <cstring>

#include "imaging/PicloIO.h"
#include "imaging/PicloImage.h"
#include "imaging/PicloInternal.h"
#include "imaging/PicloJpegXRCodec.h"

namespace {


// The stream's pvObj slot carries the IPicloIO pointer that PicloCreateStream stores there.
IPicloIO* StreamIO(WMPStream* stream) { return static_cast<IPicloIO*>(stream->state.pvObj); }

// The end is reached once the position is at or past the size.
Bool PicloStreamEOS(WMPStream* stream) {
  IPicloIO* io = StreamIO(stream);
  return io->Tell() >= io->GetSize();
}

// Reads at most what is left before the size. With size 100 and position 90, a request for 16
// reads 10 bytes and still succeeds. Nothing left, or a negative remainder, fails. Requests above
// INT32_MAX are cut to the remainder so the count fits the 32-bit Read.
ERR PicloStreamRead(WMPStream* stream, void* buffer, size_t count) {
  IPicloIO* io = StreamIO(stream);
  int64_t rest = int64_t{io->GetSize()} - io->Tell();
  int64_t n = count > static_cast<size_t>(INT32_MAX) ? rest : static_cast<int64_t>(count);
  if (n >= rest) n = rest;
  if (n <= 0) return WMP_errFail;
  return io->Read(buffer, static_cast<uint32_t>(n)) ? WMP_errSuccess : WMP_errFail;
}

// Counts that do not fit int32 fail before anything is written.
ERR PicloStreamWrite(WMPStream* stream, const void* buffer, size_t count) {
  if (count > static_cast<size_t>(INT32_MAX)) return WMP_errFail;
  return StreamIO(stream)->Write(buffer, static_cast<uint32_t>(count)) ? WMP_errSuccess : WMP_errFail;
}

// Positions are absolute from the start; the move succeeds only when Seek reports exactly the
// target.
ERR PicloStreamSetPos(WMPStream* stream, size_t position) {
  if (position > static_cast<size_t>(INT32_MAX)) return WMP_errFail;
  int32_t target = static_cast<int32_t>(position);
  return StreamIO(stream)->Seek(target, 0) == target ? WMP_errSuccess : WMP_errFail;
}

// A negative Tell counts as failure and leaves *position unchanged.
ERR PicloStreamGetPos(WMPStream* stream, size_t* position) {
  int32_t pos = StreamIO(stream)->Tell();
  if (pos < 0) return WMP_errFail;
  *position = static_cast<size_t>(pos);
  return WMP_errSuccess;
}

}  // namespace

// The stream is zero-filled, so every callback not set here is null. Only the IPicloIO pointer is
// kept. On allocation failure *stream is left untouched.
ERR PicloCreateStream(WMPStream** stream, IPicloIO* io) {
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


// An initialized encoder holds the stream, so stream is cleared here to keep it from being closed
// a second time below. An encoder that never got a stream is freed with PKFree rather than
// Release. A stream never handed to an encoder is closed at the end.
void PicloReleaseEncoder(PKImageEncode*& encoder, WMPStream*& stream) {
  if (encoder != nullptr) {
    if (encoder->pStream == stream) stream = nullptr;
    if (encoder->pStream != nullptr)
      encoder->Release(&encoder);
    else
      PKFree(reinterpret_cast<void**>(&encoder));
  }
  if (stream != nullptr) stream->Close(&stream);
}

namespace {


// ---- pixel source: a decoder whose pixels come from a CPicloImage

ERR PicloSourceCopy(PKImageDecode* source, const PKRect* rect, U8* buffer, U32 stride) {
  // pStream carries the CPicloImage, put there by PicloCreatePixelSource, not a WMPStream. Only a
  // request for the whole image is served, each row copied into the codec's stride.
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
  // pStream is the image, not a stream this decoder owns.
  s->fStreamOwner = 0;
  return err;
}

// jxrlib drops the result of some of its writes (the last block among them), so a
// failed write is remembered here and fails the save whatever the codec says.
class WriteFailureLatch : public IPicloIO {
 public:
  explicit WriteFailureLatch(IPicloIO* io) : io_(io) {}
  bool Read(void* buffer, uint32_t count) override { return io_->Read(buffer, count); }
  // The flag is sticky: after one failed write, WriteFailed stays true even when later writes
  // succeed.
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
  // Only non-empty 24-bit images are encoded; anything else fails before the target is touched.
  if (image->nBitCount != 24 || image->IsEmpty()) return false;
  WriteFailureLatch latch(target);
  IPicloIO* io = &latch;
  CWMIStrCodecParam param;
  std::memset(&param, 0, sizeof param);
  param.bVerbose = FALSE;
  // quality is used as the default quantizer index, clamped to 1..255: 0 becomes 1 and 300 becomes
  // 255.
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
  // Each step runs only while err reports success, so err ends up holding the first failure and
  // the objects after it stay null.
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
  // Cleanup runs on every path: the converter and source first, then the encoder together with the
  // stream, then the two factories.
  if (converter != nullptr) converter->Release(&converter);
  if (source != nullptr) source->Release(&source);
  PicloReleaseEncoder(encoder, stream);
  if (codecFactory != nullptr) codecFactory->Release(&codecFactory);
  if (factory != nullptr) factory->Release(&factory);
  // A write the latch saw fail fails the save even when every codec call succeeded.
  return !Failed(err) && !latch.WriteFailed();
}

bool PicloSaveJpegXR(int quality, CPicloImage* image, tomelet::FileHandle& file) {
  // The file handle is wrapped in a buffered IO for the encode.
  CPicloBuffFileIO io(file);
  return PicloSaveJpegXRToIO(image, &io, quality);
}

namespace piclo_jxr {

// If PicloCreateStream fails, stream stays null and the destructor closes nothing.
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
// Each forwarder passes the library's ERR code back unchanged as a long.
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

