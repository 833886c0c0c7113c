// Page conversion through the image library: decode, 24 bits, resize, encode.
#include <algorithm>
#include <optional>
#include <system_error>

#include "app/AppSettings.h"
#include "app/Files.h"
#include "app/JobBackend.h"
#include "app/PageResize.h"
#include "imaging/PicloBilinear.h"
#include "imaging/PicloConvert.h"
#include "imaging/PicloImage.h"
#include "imaging/PicloJpeg.h"
#include "imaging/PicloJpegXR.h"
#include "imaging/PicloLoad.h"
#include "imaging/PicloIO.h"
#include "imaging/PicloIsolate.h"
#include "imaging/PicloProbe.h"
#include "imaging/PicloResize.h"
#include "platform/File.h"
#include "platform/Path.h"

namespace tomelet {

namespace {

// Resizes source into target (already created at the wanted size); false when the
// filter cannot do it.
bool ResizeInto(const CPicloImage& source, CPicloImage& target, int filter) {
  // Bilinear has its own routine; Lanczos maps to kLanczos and every other filter to cubic.
  if (filter == kFilterBilinear) return PicloResizeBilinear(source, target);
  // Whole images; strong reductions become area averaging in the front end.
  constexpr int32_t kCubic = 4, kLanczos = 16;
  return PicloResize(source, target, filter == kFilterLanczos ? kLanczos : kCubic, 0, 0, -1, -1, 0, 0, -1, -1, true);
}

// Converts one page file for the job: Convert decodes, brings the image to 24 bits, optionally
// resizes it and encodes it, and WorkingSet estimates the memory that will take.
class CPicloPageConverter : public IPageConverter {
 public:
  PageOutcome Convert(const std::filesystem::path& source, const std::filesystem::path& output,
                      const SConvertParams& p) override {
    CPicloImage decoded;
    // A non-regular source is reported as OpenFailed without ever being opened.
    if (!IsRegularFile(source)) return PageOutcome::OpenFailed;
    {
      FileHandle file = FileHandle::Open(source, FileMode::Read);
      if (!file.IsOpen()) return PageOutcome::OpenFailed;
      std::optional<CPicloIsolateStop> watch;
      if (p.stop) watch.emplace(*p.stop);
      SPicloLoadContext context;
      context.threads = p.threads;
      if (!PicloLoadImage(source, &decoded, file, &context)) {
        // A stop is checked first, so a load cut short by the user reads as Stopped rather than as
        // a failure.
        if (p.stop && p.stop->load()) return PageOutcome::Stopped;
        if (context.helperUnavailable) return PageOutcome::HelperMissing;
        return context.beyondUserLimits ? PageOutcome::BeyondUserLimits : PageOutcome::OpenFailed;
      }
    }
    // A picture that cannot be brought to 24 bits (memory) cannot be encoded either.
    if (!PicloConvertTo24Bit(&decoded) || decoded.nBitCount != 24) return PageOutcome::OpenFailed;

    CPicloImage resized;
    // page is whichever image gets encoded: the decoded one unless a resize replaces it.
    CPicloImage* page = &decoded;
    if (p.resize) {
      SPageSize size = FitIntoBox(static_cast<uint32_t>(decoded.nWidth), static_cast<uint32_t>(decoded.nHeight),
                                  p.boxWidth, p.boxHeight);
      // A failure either to create the target at the fitted size or to resize into it counts as
      // OpenFailed.
      if (!resized.Create(static_cast<uint32_t>(size.width), static_cast<uint32_t>(size.height), 24, 0, nullptr) ||
          !ResizeInto(decoded, resized, p.filter))
        return PageOutcome::OpenFailed;
      // Freeing the decoded image first means only the resized one is held while encoding.
      decoded.Destroy();
      page = &resized;
    }

    bool saved;
    // JPEG saves by path; the other mode writes through a handle opened here.
    if (p.mode == kConvertJpeg) {
      saved = PicloSaveJpeg(output, page, p.quality);
    } else {
      FileHandle file = FileHandle::Open(output, FileMode::CreateAlways);
      saved = file.IsOpen() && PicloSaveJpegXR(p.quality, page, file);
      // Close runs even after a failed save, and a failed close turns a good save into a failure.
      saved = file.Close() && saved;
    }
    if (!saved) {
      // No half-written page stays behind.
      std::error_code ec;
      // The error_code overload keeps a failed removal from throwing; that failure is ignored.
      std::filesystem::remove(output, ec);
      return PageOutcome::SaveFailed;
    }
    return PageOutcome::Done;
  }

  // WorkingSet passes what the probe found, the file's size and the conversion settings to
  // PicloPagePeakBytes; if the open fails, a default probe and zero bytes are passed.
  uint64_t WorkingSet(const std::filesystem::path& source, const SConvertParams& p) override {
    SPicloProbe probe;
    uint64_t fileBytes = 0;
    // Nothing but a regular file is opened: a named pipe would wait for a writer.
    if (!IsRegularFile(source)) return 0;
    FileHandle file = FileHandle::Open(source, FileMode::Read);
    if (file.IsOpen()) {
      const int64_t size = file.Size();
      // A negative size (an error) counts as 0.
      fileBytes = size > 0 ? static_cast<uint64_t>(size) : 0;
      CPicloBuffFileIO io(file);
      PicloProbeImage(&io, Utf16FromPath(source), &probe);
    }
    SPicloPageWork work;
    work.resize = p.resize;
    work.boxWidth = static_cast<uint32_t>(p.boxWidth);
    work.boxHeight = static_cast<uint32_t>(p.boxHeight);
    work.jpegXR = p.mode != kConvertJpeg;
    work.quality = p.quality;
    return PicloPagePeakBytes(probe, work, fileBytes);
  }
};

}  // namespace

std::unique_ptr<IPageConverter> MakePicloPageConverter() { return std::make_unique<CPicloPageConverter>(); }

}  // namespace tomelet
