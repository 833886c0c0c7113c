// Jobs under the user's file-size limit (ulimit -f), which the program meets with
// SIGXFSZ ignored: each runs in a child process of its own, since the limit binds
// the whole process. A page whose decode cannot make its memory files within the limit
// is told as beyond the user's limits; a page or book that cannot be written is a
// failed save; the earlier book stays and nothing of the job is left.
#include <sys/resource.h>

#include <csignal>
#include <random>

#include <gtest/gtest.h>

#include "JobTestSupport.h"
#include "app/StartChecks.h"
#include "imaging/PicloImage.h"
#include "imaging/PicloJpeg.h"
#include "imaging/PicloJpegXR.h"
#include "platform/File.h"
#include "tests/support/ChildRun.h"

using namespace tomelet;
using namespace tomelet::test;

namespace {

// The limit of the reports that found the fault: 1000 blocks of 1 KiB.
constexpr rlim_t kFileSizeLimit = 1000 * 1024;

class JobLimit : public ::testing::Test, public CJobFixture {
 protected:
  // A picture of w x h, smooth or of random noise (which compresses badly).
  static void Paint(CPicloImage& image, uint32_t w, uint32_t h, bool noise) {
    EXPECT_TRUE(image.Create(w, h, 24, 0, nullptr));
    std::mt19937 random(w * 31 + h);
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) {
        uint8_t* p = image.GetPixelAddress(x, y);
        for (int c = 0; c < 3; ++c)
          p[c] = noise ? static_cast<uint8_t>(random()) : static_cast<uint8_t>((x * (c + 1) + y) * 255 / (w + h));
      }
  }
  SFileInfo Listed(const std::string& file) {
    SFileInfo page;
    page.sPath = in() / file;
    page.sName = Utf8ToUtf16(file);
    page.nSize = static_cast<int64_t>(fs::file_size(page.sPath));
    return page;
  }
  SFileInfo Jpeg(const std::string& file, uint32_t w, uint32_t h, bool noise) {
    CPicloImage image;
    Paint(image, w, h, noise);
    EXPECT_TRUE(PicloSaveJpeg(in() / file, &image, 95));
    return Listed(file);
  }
  SFileInfo JpegXR(const std::string& file, uint32_t w, uint32_t h, bool noise, int quality) {
    CPicloImage image;
    Paint(image, w, h, noise);
    FileHandle out = FileHandle::Open(in() / file, FileMode::CreateAlways);
    EXPECT_TRUE(PicloSaveJpegXR(quality, &image, out));
    EXPECT_TRUE(out.Close());
    return Listed(file);
  }
  // Runs the job in a child under the limit, SIGXFSZ ignored as the program has it;
  // gives what went wrong there, or "".
  std::string RunLimited(const SJobRequest& r, const std::function<std::string()>& check) {
    return InChild([&]() -> std::string {
      std::signal(SIGXFSZ, SIG_IGN);
      rlimit size{};
      if (getrlimit(RLIMIT_FSIZE, &size) != 0 || size.rlim_max < kFileSizeLimit) return kChildSkip;
      size.rlim_cur = kFileSizeLimit;
      if (setrlimit(RLIMIT_FSIZE, &size) != 0) return kChildSkip;
      std::atomic<bool> stop{false};
      if (CConversionJob::Run(r, rec, stop)) return "the job succeeded";
      return check();
    });
  }
  // Whatever is in the folder and below it.
  static std::vector<std::string> Left(const fs::path& folder) {
    std::vector<std::string> left;
    for (const auto& e : fs::recursive_directory_iterator(folder)) left.push_back(fs::relative(e.path(), folder));
    std::sort(left.begin(), left.end());
    return left;
  }
  // The texts a job gave that are not what is expected.
  std::string Missing(std::initializer_list<std::u16string> texts) {
    std::string missing;
    for (const std::u16string& text : texts)
      if (!rec.Saw(text)) missing += "no \"" + Utf16ToUtf8(text) + "\"; ";
    return missing;
  }

  CRecorder rec;
};

}  // namespace

// Two JPEG XR pages that the decode helper cannot get: one whose picture (1200 x 900,
// 3.2 MB) does not fit its answer block within the limit, one whose file does not fit
// its copy. Beside them, pages that convert within the limit into a book beyond it.
TEST_F(JobLimit, ABookBeyondTheFileSizeLimitFailsAndItsPagesAreToldSo) {
  const std::string earlier = "the earlier book, which stays";
  WriteFile(dest() / "book.zbk", earlier);
  const SFileInfo picture = JpegXR("picture.hdp", 1200, 900, false, 40);
  const SFileInfo file = JpegXR("file.hdp", 900, 700, true, 1);
  ASSERT_LT(static_cast<rlim_t>(picture.nSize), kFileSizeLimit / 4);
  ASSERT_GT(static_cast<rlim_t>(file.nSize), kFileSizeLimit);
  SJobRequest r = Request(true, kConvertJpeg);
  r.settings.nImageQualityJPG = 95;
  r.pages = {picture, Jpeg("a.jpg", 560, 560, true), file, Jpeg("b.jpg", 570, 560, true),
             Jpeg("c.jpg", 580, 560, true), Jpeg("d.jpg", 590, 560, true)};
  const std::string answer = RunLimited(r, [&] {
    std::string wrong = Missing({FormatText(kStatusBeyondUserLimits, u"picture.hdp"),
                                 FormatText(kStatusBeyondUserLimits, u"file.hdp"), kStatusWriting});
    if (rec.Saw(FormatText(kStatusOpenFailed, u"picture.hdp")) || rec.Saw(FormatText(kStatusOpenFailed, u"file.hdp")))
      wrong += "told as not readable; ";
    const std::u16string failed = FormatText(kStatusSaveFailed, Utf16FromPath(r.target));
    if (rec.lastError != failed) wrong += "last error \"" + Utf16ToUtf8(rec.lastError) + "\"; ";
    return wrong;
  });
  if (answer == kChildSkip) GTEST_SKIP() << "the file-size limit cannot be set here";
  EXPECT_EQ(answer, "");
  EXPECT_TRUE(ReadAll(dest() / "book.zbk") == earlier);
  EXPECT_EQ(Left(dest()), std::vector<std::string>{"book.zbk"});
  EXPECT_EQ(Left(work()), std::vector<std::string>{});
}

// Converting alone: the JPEG XR page is told beyond the limits, the page that converts
// within it is placed, and the one whose output does not fit is a failed save that ends
// the job, leaving no hidden temporary file.
TEST_F(JobLimit, APageBeyondTheFileSizeLimitIsAFailedSave) {
  SJobRequest r = Request(false, kConvertJpeg);
  r.settings.nImageQualityJPG = 100;
  r.pages = {JpegXR("picture.hdp", 1200, 900, false, 40), Jpeg("small.jpg", 64, 48, false),
             Jpeg("large.jpg", 1000, 800, true), Jpeg("after.jpg", 64, 48, false)};
  const std::string answer = RunLimited(r, [&] {
    std::string wrong = Missing({FormatText(kStatusBeyondUserLimits, u"picture.hdp")});
    const std::u16string failed = FormatText(kStatusSaveFailed, Utf16FromPath(dest() / "large.jpg"));
    if (rec.lastError != failed) wrong += "last error \"" + Utf16ToUtf8(rec.lastError) + "\"; ";
    if (rec.Saw(u"영상 변환: after.jpg [4/4]")) wrong += "went on after the failed save; ";
    return wrong;
  });
  if (answer == kChildSkip) GTEST_SKIP() << "the file-size limit cannot be set here";
  EXPECT_EQ(answer, "");
  EXPECT_EQ(Left(dest()), std::vector<std::string>{"small.jpg"});
  EXPECT_EQ(Left(work()), std::vector<std::string>{});
}
