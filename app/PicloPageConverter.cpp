// Page conversion through the image library: decode, 24 bits, resize, encode.
#include <algorithm>
#include <system_error>

#include "app/AppSettings.h"
#include "app/Helpers.h"
#include "app/JobBackend.h"
#include "app/PageResize.h"
#include "imaging/PicloBilinear.h"
#include "imaging/PicloConvert.h"
#include "imaging/PicloImage.h"
#include "imaging/PicloJpeg.h"
#include "imaging/PicloJpegXR.h"
#include "imaging/PicloLoad.h"
#include "imaging/PicloIO.h"
#include "imaging/PicloProbe.h"
#include "imaging/PicloResize.h"
#include "platform/File.h"
#include "platform/Path.h"

namespace tomelet {

namespace {

// Resizes source into target (already created at the wanted size); false when the
// filter cannot do it.
bool ResizeInto(const CPicloImage& source, CPicloImage& target, int filter) {
  if (filter == kFilterBilinear) return PicloResizeBilinear(source, target);
  // Whole images; strong reductions become area averaging in the front end.
  constexpr int32_t kCubic = 4, kLanczos = 16;
  return PicloResize(source, target, filter == kFilterLanczos ? kLanczos : kCubic, 0, 0, -1, -1, 0, 0, -1, -1, true);
}

// What the resize engine holds beside the pictures: rows and tables.
constexpr uint64_t kEngineRows = 8u << 20;

class CPicloPageConverter : public IPageConverter {
 public:
  PageOutcome Convert(const std::filesystem::path& source, const std::filesystem::path& output,
                      const SConvertParams& p) override {
    CPicloImage decoded;
    if (!IsRegularFile(source)) return PageOutcome::OpenFailed;
    {
      FileHandle file = FileHandle::Open(source, FileMode::Read);
      if (!file.IsOpen()) return PageOutcome::OpenFailed;
      SPicloLoadContext context;
      context.threads = p.threads;
      if (!PicloLoadImage(source, &decoded, file, &context))
        return context.helperUnavailable ? PageOutcome::HelperMissing : PageOutcome::OpenFailed;
    }
    // A picture that cannot be brought to 24 bits (memory) cannot be encoded either.
    if (!PicloConvertTo24Bit(&decoded) || decoded.nBitCount != 24) return PageOutcome::OpenFailed;

    CPicloImage resized;
    CPicloImage* page = &decoded;
    if (p.resize) {
      SPageSize size = FitIntoBox(static_cast<uint32_t>(decoded.nWidth), static_cast<uint32_t>(decoded.nHeight),
                                  p.boxWidth, p.boxHeight);
      if (!resized.Create(static_cast<uint32_t>(size.width), static_cast<uint32_t>(size.height), 24, 0, nullptr) ||
          !ResizeInto(decoded, resized, p.filter))
        return PageOutcome::OpenFailed;
      decoded.Destroy();
      page = &resized;
    }

    bool saved;
    if (p.mode == kConvertJpeg) {
      saved = PicloSaveJpeg(output, page, p.quality);
    } else {
      FileHandle file = FileHandle::Open(output, FileMode::CreateAlways);
      saved = file.IsOpen() && PicloSaveJpegXR(p.quality, page, file);
      saved = file.Close() && saved;
    }
    if (!saved) {
      // No half-written page stays behind.
      std::error_code ec;
      std::filesystem::remove(output, ec);
      return PageOutcome::SaveFailed;
    }
    return PageOutcome::Done;
  }

  uint64_t WorkingSet(const std::filesystem::path& source, const SConvertParams& p) override {
    SPicloProbe probe;
    // Nothing but a regular file is opened: a named pipe would wait for a writer.
    if (!IsRegularFile(source)) return 0;
    FileHandle file = FileHandle::Open(source, FileMode::Read);
    if (file.IsOpen()) {
      CPicloBuffFileIO io(file);
      PicloProbeImage(&io, Utf16FromPath(source), &probe);
    }
    const uint64_t decode = PicloDecodePeakBytes(probe);
    if (decode == 0) return 0;
    // After the decode (whose peak counts the picture's 24-bit form) the page holds the
    // 24-bit picture and the resized one while it resizes (the engine's own rows are
    // small), then what it encodes and what the encoder holds beside it. The peak is the
    // largest of these steps.
    uint32_t width = probe.width, height = probe.height;
    if (uint64_t{width} * height * 3 == 0 || uint64_t{width} * height * 3 > kPicloMaxImageBytes)
      width = height = 13377;  // just under the cap
    const uint64_t picture = uint64_t{width} * height * 3;
    const uint64_t box = uint64_t{static_cast<uint32_t>(p.boxWidth)} * static_cast<uint32_t>(p.boxHeight) * 3;
    const uint64_t resize = p.resize ? picture + box + kEngineRows : 0;
    const uint64_t encode =
        p.resize ? PicloEncodePeakBytes(static_cast<uint32_t>(p.boxWidth), static_cast<uint32_t>(p.boxHeight),
                                        p.mode != kConvertJpeg, p.quality)
                 : PicloEncodePeakBytes(width, height, p.mode != kConvertJpeg, p.quality);
    return std::max({decode, resize, encode});
  }
};

}  // namespace

std::unique_ptr<IPageConverter> MakePicloPageConverter() { return std::make_unique<CPicloPageConverter>(); }

}  // namespace tomelet
