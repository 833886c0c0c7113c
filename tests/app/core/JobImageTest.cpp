// Jobs that decode, resize and encode real images through the image library.
#include <sys/resource.h>

#include <csignal>
#include <fstream>

#include <gtest/gtest.h>

#include "JobTestSupport.h"
#include "app/JobBackend.h"
#include "app/StartChecks.h"
#include "imaging/PicloIO.h"
#include "imaging/PicloImage.h"
#include "imaging/PicloJpeg.h"
#include "imaging/PicloJpegXR.h"
#include "imaging/PicloLoad.h"
#include "imaging/PicloProbe.h"
#include "platform/File.h"
#include "tests/imaging/formats/DngWriter.h"
#include "tests/support/BoxedChild.h"
#include "ZbkReader.h"

using namespace tomelet;
using namespace tomelet::test;

namespace {

class JobImage : public ::testing::Test, public CJobFixture {
 protected:
  // A JPEG of w x h with a colour ramp, written by the library itself.
  SFileInfo Jpeg(const std::string& file, const std::u16string& name, uint32_t w, uint32_t h) {
    CPicloImage image;
    EXPECT_TRUE(image.Create(w, h, 24, 0, nullptr));
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) {
        uint8_t* p = image.GetPixelAddress(x, y);
        p[0] = static_cast<uint8_t>(x * 255 / w);
        p[1] = static_cast<uint8_t>(y * 255 / h);
        p[2] = static_cast<uint8_t>((x + y) * 7);
      }
    fs::path path = in() / file;
    EXPECT_TRUE(PicloSaveJpeg(path, &image, 90));
    SFileInfo page;
    page.sPath = path;
    page.sName = name;
    page.nSize = static_cast<int64_t>(fs::file_size(path));
    return page;
  }
  static std::pair<int, int> SizeOf(const fs::path& p) {
    CPicloImage image;
    FileHandle file = FileHandle::Open(p, FileMode::Read);
    if (!file.IsOpen() || !PicloLoadImage(p, &image, file)) return {-1, -1};
    return {image.nWidth, image.nHeight};
  }
  bool RunJob(SJobRequest& r) {
    std::atomic<bool> stop{false};
    return CConversionJob::Run(r, rec, stop);
  }
  CRecorder rec;
};

}  // namespace

TEST_F(JobImage, ConvertsToJpegXRAndJpeg) {
  for (int mode : {kConvertJpegXR, kConvertJpeg}) {
    rec.Reset();
    SJobRequest r = Request(false, mode);
    r.pages = {Jpeg("a.jpg", u"d\\a.jpg", 64, 48), Jpeg("b.jpg", u"b.jpg", 17, 31)};
    ASSERT_TRUE(RunJob(r)) << Utf16ToUtf8(rec.lastError);
    std::string ext = mode == kConvertJpeg ? ".jpg" : ".hdp";
    EXPECT_EQ(SizeOf(dest() / "d" / ("a" + ext)), std::make_pair(64, 48));
    EXPECT_EQ(SizeOf(dest() / ("b" + ext)), std::make_pair(17, 31));
    if (mode == kConvertJpegXR) {
      // A JPEG XR file starts with its TIFF-like signature "II" BC.
      std::string head = ReadAll(dest() / "b.hdp").substr(0, 3);
      EXPECT_EQ(head, std::string("II\xBC", 3));
    }
  }
}

TEST_F(JobImage, BilinearResizeFitsTheBox) {
  SJobRequest r = Request(false, kConvertJpeg);
  r.settings.bImageResize = 1;
  r.settings.nImageResizeFilter = kFilterBilinear;
  r.pages = {Jpeg("w.jpg", u"w.jpg", 40, 29), Jpeg("t.jpg", u"t.jpg", 41, 40)};
  ASSERT_TRUE(RunJob(r)) << Utf16ToUtf8(rec.lastError);
  EXPECT_EQ(SizeOf(dest() / "w.jpg"), std::make_pair(1280, 927));
  EXPECT_EQ(SizeOf(dest() / "t.jpg"), std::make_pair(983, 960));
}

TEST_F(JobImage, EveryFilterFitsTheBox) {
  // Enlarging, a mild reduction, a strong one (area averaging) and pages of one
  // pixel's width or height for each filter.
  for (int filter : {kFilterBilinear, kFilterBicubic, kFilterLanczos}) {
    fs::remove_all(dest());
    fs::create_directories(dest());
    rec.Reset();
    SJobRequest r = Request(false, kConvertJpegXR);
    r.settings.bImageResize = 1;
    r.settings.nImageResizeFilter = filter;
    r.settings.nImageResizeW = 120;
    r.settings.nImageResizeH = 90;
    r.pages = {Jpeg("s.jpg", u"s.jpg", 40, 30),  Jpeg("m.jpg", u"m.jpg", 160, 100), Jpeg("l.jpg", u"l.jpg", 900, 1200),
               Jpeg("t.jpg", u"t.jpg", 1, 50),   Jpeg("w.jpg", u"w.jpg", 96, 1),    Jpeg("d.jpg", u"d.jpg", 1, 1)};
    ASSERT_TRUE(RunJob(r)) << filter;
    EXPECT_EQ(rec.outcome.pagesLeftOut, 0u) << filter << " " << Utf16ToUtf8(rec.outcome.lastLeftOut);
    EXPECT_EQ(SizeOf(dest() / "s.hdp"), std::make_pair(120, 90)) << filter;
    EXPECT_EQ(SizeOf(dest() / "m.hdp"), std::make_pair(120, 75)) << filter;
    EXPECT_EQ(SizeOf(dest() / "l.hdp"), std::make_pair(67, 90)) << filter;
    EXPECT_EQ(SizeOf(dest() / "t.hdp"), std::make_pair(1, 90)) << filter;
    EXPECT_EQ(SizeOf(dest() / "w.hdp"), std::make_pair(120, 1)) << filter;
    EXPECT_EQ(SizeOf(dest() / "d.hdp"), std::make_pair(90, 90)) << filter;
  }
}

TEST_F(JobImage, UndecodablePagesAreSkipped) {
  SJobRequest r = Request(false, kConvertJpegXR);
  r.settings.bImageResize = 1;
  r.settings.nImageResizeFilter = kFilterBilinear;
  r.pages = {Page("junk.jpg", u"junk.jpg", "not a picture"), Jpeg("ok.jpg", u"ok.jpg", 20, 20)};
  ASSERT_TRUE(RunJob(r));
  EXPECT_TRUE(rec.Saw(u"[ERR] 파일 열기 실패: junk.jpg"));
  EXPECT_FALSE(fs::exists(dest() / "junk.hdp"));
  EXPECT_EQ(SizeOf(dest() / "ok.hdp"), std::make_pair(960, 960));
  EXPECT_EQ(rec.outcome.pagesLeftOut, 1u);
}

// A stop ends the page decoding in the decode helper at once: the helper has ended when
// the stop returns, and the page is left as stopped.
TEST_F(JobImage, AStopEndsThePageInTheDecodeHelperAtOnce) {
  DngRecipe large;
  large.width = 6000, large.height = 4000;  // seconds of the helper's work
  ASSERT_TRUE(WriteDng(in() / "big.dng", large));
  SFileInfo page;
  page.sPath = in() / "big.dng";
  page.sName = u"big.dng";
  page.nSize = static_cast<int64_t>(fs::file_size(page.sPath));
  SJobRequest r = Request(false, kConvertJpeg);
  r.pages = {page};
  CConversionJob job(rec);
  ASSERT_TRUE(job.Start(r));
  const pid_t helper = BoxedChild();
  job.RequestStop();
  const bool ended = helper > 0 && ChildEnded(helper);
  job.Wait();
  ASSERT_GT(helper, 0);
  EXPECT_TRUE(ended) << "the helper still ran when the stop returned";
  EXPECT_FALSE(fs::exists(dest() / "big.jpg"));
  EXPECT_FALSE(rec.Saw(u"[ERR] 파일 열기 실패: big.dng"));
}

namespace {

// A disk that fills up: while it lives, no file of this process grows beyond limit
// bytes (writes past it fail as they do on a full disk).
class CFullDisk {
 public:
  explicit CFullDisk(rlim_t limit) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved_;
    small.rlim_cur = limit;
    setrlimit(RLIMIT_FSIZE, &small);
  }
  ~CFullDisk() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, oldHandler_);
  }

 private:
  rlimit saved_{};
  void (*oldHandler_)(int) = nullptr;
};

}  // namespace

TEST_F(JobImage, FullTemporaryDiskFailsTheJobAndKeepsTheEarlierBook) {
  WriteFile(dest() / "book.zbk", "old book");
  for (int mode : {kConvertJpegXR, kConvertJpeg}) {
    rec.Reset();
    SJobRequest r = Request(true, mode);
    r.pages = {Jpeg("big.jpg", u"c\\big.jpg", 300, 300), Jpeg("next.jpg", u"next.jpg", 20, 20)};
    bool ok = true;
    {
      CFullDisk full(2048);
      ok = RunJob(r);
    }
    EXPECT_FALSE(ok) << mode;
    EXPECT_EQ(rec.lastError, u"[ERR] 파일 저장 실패: c\\big.jpg") << mode;
    EXPECT_EQ(ReadAll(dest() / "book.zbk"), "old book") << mode;
    EXPECT_EQ(std::distance(fs::directory_iterator(dest()), fs::directory_iterator()), 1) << mode;
    EXPECT_TRUE(fs::is_empty(work())) << mode;
  }
}

// Unlike a name refused for safety, a full disk fails every page after it too.
TEST_F(JobImage, FullDiskEndsAConvertOnlyJob) {
  SJobRequest r = Request(false, kConvertJpeg);
  r.pages = {Jpeg("big.jpg", u"c\\big.jpg", 300, 300), Jpeg("next.jpg", u"next.jpg", 20, 20)};
  bool ok = true;
  {
    CFullDisk full(2048);
    ok = RunJob(r);
  }
  EXPECT_FALSE(ok);
  EXPECT_EQ(rec.lastError, FormatText(kStatusSaveFailed, Utf16FromPath(dest() / "c" / "big.jpg")));
  EXPECT_FALSE(rec.Saw(u"영상 변환: next.jpg [2/2]"));
  EXPECT_FALSE(fs::exists(dest() / "c" / "big.jpg"));  // no half page
  EXPECT_FALSE(fs::exists(dest() / "next.jpg"));
}

TEST_F(JobImage, NamedPipesAreLeftOutNotWaitedFor) {
  SFileInfo pipe;
  pipe.sPath = in() / "pipe.jpg";
  pipe.sName = u"pipe.jpg";
  pipe.nSize = -1;
  ASSERT_TRUE(MakeFifo(pipe.sPath));
  const SFileInfo ok = Jpeg("ok.jpg", u"ok.jpg", 20, 20);
  for (int mode : {kConvertNone, kConvertJpegXR}) {
    rec.Reset();
    SJobRequest r = Request(true, mode);
    r.pages = {pipe, ok};
    bool success = false;
    EXPECT_TRUE(ReturnsWithoutAWriter(pipe.sPath, [&] { success = RunJob(r); })) << mode;
    EXPECT_TRUE(success) << mode;
    CZbkReader reader;
    auto book = reader.Read(ReadAll(dest() / "book.zbk"));
    ASSERT_TRUE(book) << reader.error();
    EXPECT_EQ(book->pages.size(), 1u) << mode;
    EXPECT_EQ(rec.Saw(u"[ERR] 파일 열기 실패: pipe.jpg"), mode != kConvertNone);
  }
}

// Pages made by ImageMagick (tests/data/app/make_pages.sh): 16-bit, palette, grey and
// alpha pictures all come out as 24-bit pages of their own size, or of the box.
TEST_F(JobImage, PagesOfEveryKindBecomeJpegXR) {
  const std::pair<const char*, std::pair<int, int>> files[] = {
      {"pages_rgb.png", {37, 23}},     {"pages_palette.gif", {30, 40}}, {"pages_grey.jpg", {25, 25}},
      {"pages_palette8.bmp", {19, 31}}, {"pages_alpha.png", {16, 16}}};
  SJobRequest r = Request(false, kConvertJpegXR);
  for (auto& [file, size] : files) {
    fs::copy_file(kAppData / file, in() / file);
    SFileInfo page;
    page.sPath = in() / file;
    page.sName = Utf8ToUtf16(file);
    r.pages.push_back(page);
  }
  ASSERT_TRUE(RunJob(r)) << Utf16ToUtf8(rec.lastError);
  for (auto& [file, size] : files) {
    fs::path out = dest() / fs::path(file).replace_extension(".hdp");
    EXPECT_EQ(SizeOf(out), size) << file;
  }
  EXPECT_FALSE(rec.Saw(u"[ERR] 파일 열기 실패: pages_alpha.png"));
  // The same pages bilinearly into a 100 x 100 box.
  fs::remove_all(dest());
  fs::create_directories(dest());
  r.settings.bImageResize = 1;
  r.settings.nImageResizeFilter = kFilterBilinear;
  r.settings.nImageResizeW = 100;
  r.settings.nImageResizeH = 100;
  ASSERT_TRUE(RunJob(r));
  EXPECT_EQ(SizeOf(dest() / "pages_rgb.hdp"), std::make_pair(100, 62));
  EXPECT_EQ(SizeOf(dest() / "pages_palette.hdp"), std::make_pair(75, 100));
  EXPECT_EQ(SizeOf(dest() / "pages_alpha.hdp"), std::make_pair(100, 100));
}

TEST_F(JobImage, BookPagesEqualTheConvertOnlyOutputs) {
  std::vector<SFileInfo> pages = {Jpeg("1.jpg", u"1.jpg", 30, 20), Jpeg("2.jpg", u"2.jpg", 20, 30)};
  for (int mode : {kConvertJpegXR, kConvertJpeg}) {
    fs::create_directories(dest() / "out");
    SJobRequest convert = Request(false, mode);
    convert.pages = pages;
    convert.destFolder = dest() / "out";
    convert.settings.bImageResize = 1;
    convert.settings.nImageResizeFilter = kFilterBilinear;
    convert.settings.nImageResizeW = 100;
    convert.settings.nImageResizeH = 100;
    ASSERT_TRUE(RunJob(convert));
    SJobRequest both = convert;
    both.settings.bArchiveZBK = 1;
    ASSERT_TRUE(RunJob(both));
    CZbkReader reader;
    auto book = reader.Read(ReadAll(dest() / "book.zbk"));
    ASSERT_TRUE(book) << reader.error();
    ASSERT_EQ(book->pages.size(), 2u);
    std::string ext = mode == kConvertJpeg ? ".jpg" : ".hdp";
    EXPECT_EQ(book->pages[0].name, Utf8ToUtf16("1" + ext));
    EXPECT_EQ(book->pages[0].bytes, ReadAll(dest() / "out" / ("1" + ext)));
    EXPECT_EQ(book->pages[1].bytes, ReadAll(dest() / "out" / ("2" + ext)));
  }
}

// Lanczos, and a box under half the page (area averaging), each give a valid book whose
// pages have the fitted size and match what the library's resize front end gives.
TEST_F(JobImage, LanczosAndStrongReductionsMakeValidBooks) {
  struct Case {
    int filter;
    uint32_t boxW, boxH;
    std::pair<int, int> size;
  } cases[] = {
      {kFilterLanczos, 120, 90, {120, 90}},  // enlarged, Lanczos
      {kFilterLanczos, 30, 22, {29, 22}},    // under half: area averaging
      {kFilterBicubic, 20, 20, {20, 15}},    // under half: area averaging
  };
  for (const Case& c : cases) {
    SJobRequest r = Request(true, kConvertJpeg);
    r.pages = {Jpeg("p1.jpg", u"p1.jpg", 80, 60), Jpeg("p2.jpg", u"p2.jpg", 80, 60)};
    r.settings.bImageResize = 1;
    r.settings.nImageResizeFilter = c.filter;
    r.settings.nImageResizeW = int32_t(c.boxW);
    r.settings.nImageResizeH = int32_t(c.boxH);
    ASSERT_TRUE(RunJob(r)) << Utf16ToUtf8(rec.lastError);
    CZbkReader reader;
    auto book = reader.Read(ReadAll(dest() / "book.zbk"));
    ASSERT_TRUE(book) << reader.error();
    ASSERT_EQ(book->pages.size(), 2u);
    for (const auto& page : book->pages) {
      fs::path copy = work() / "page.jpg";
      std::ofstream(copy, std::ios::binary).write(page.bytes.data(), std::streamsize(page.bytes.size()));
      EXPECT_EQ(SizeOf(copy), c.size) << c.filter << " " << c.boxW;
    }
  }
}

// A book with its identifier and its times zeroed: the bytes that no two jobs share
// (each book draws its own identifier; pages are stamped with the time they were written).
std::string WithoutIdentityAndTimes(std::string book) {
  for (const char* key : {"GUID", "FTIM", "MTIM"}) {
    for (size_t at = book.find(key); at != std::string::npos && at + 8 <= book.size(); at = book.find(key, at + 4)) {
      const auto* p = reinterpret_cast<const uint8_t*>(book.data() + at + 4);
      const uint32_t n = p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
      if (n <= 16 && at + 8 + n <= book.size()) book.replace(at + 8, n, n, '\0');
    }
  }
  return book;
}

// The same job with one worker and with eight writes the same book, byte for byte but
// for its identifier and times, and
// shows the same texts, for both output formats with and without resizing, with an
// undecodable page among the pages, and stopped at several points.
TEST_F(JobImage, ManyWorkersWriteTheBookOneWorkerWrites) {
  std::vector<SFileInfo> pages;
  for (int i = 0; i < 12; ++i) {
    const std::string file = "p" + std::to_string(i) + ".jpg";
    pages.push_back(Jpeg(file, Utf8ToUtf16(file), 60 + i * 23, 40 + i * 17));
  }
  WriteFile(in() / "bad.jpg", "no picture at all");
  SFileInfo bad;
  bad.sPath = in() / "bad.jpg";
  bad.sName = u"bad.jpg";
  pages.insert(pages.begin() + 5, bad);

  struct Case {
    int mode;
    bool resize;
    int stopAt;  // stopped as the text of this page shows; 0 never
  };
  const Case cases[] = {{kConvertJpeg, true, 0}, {kConvertJpeg, false, 0}, {kConvertJpegXR, true, 0},
                        {kConvertJpegXR, false, 0}, {kConvertJpeg, true, 2}, {kConvertJpegXR, true, 7},
                        {kConvertJpeg, false, 13}};
  for (const Case& c : cases) {
    std::string books[2];
    std::vector<std::u16string> texts[2];
    const size_t workers[2] = {1, 8};
    for (int w = 0; w < 2; ++w) {
      rec.Reset();
      fs::remove(dest() / "book.zbk");
      SJobRequest r = Request(true, c.mode);
      r.workers = workers[w];
      r.pages = pages;
      r.settings.bImageResize = c.resize;
      r.settings.nImageResizeW = 90;
      r.settings.nImageResizeH = 120;
      std::atomic<bool> stop{false};
      if (c.stopAt) {
        const std::u16string mark = Utf8ToUtf16("[" + std::to_string(c.stopAt) + "/13]");
        rec.onText = [&stop, mark](const std::u16string& t) {
          if (t.find(mark) != std::u16string::npos) stop = true;
        };
      }
      ASSERT_TRUE(CConversionJob::Run(r, rec, stop));
      books[w] = WithoutIdentityAndTimes(ReadAll(dest() / "book.zbk"));
      texts[w] = rec.texts;
    }
    const std::string what = "mode " + std::to_string(c.mode) + " resize " + std::to_string(c.resize) + " stop " +
                             std::to_string(c.stopAt);
    EXPECT_EQ(texts[1], texts[0]) << what;
    EXPECT_TRUE(books[1] == books[0]) << what;
    CZbkReader reader;
    auto book = reader.Read(books[1]);
    ASSERT_TRUE(book) << reader.error();
    EXPECT_EQ(book->pages.size(), c.stopAt == 0 ? 12u : c.stopAt < 6 ? size_t(c.stopAt) : size_t(c.stopAt - 1)) << what;
    EXPECT_EQ(rec.Saw(u"[ERR] 파일 열기 실패: bad.jpg"), c.stopAt == 0 || c.stopAt >= 6) << what;
  }
}

// A big page resized: the step holds the 24-bit picture and the resized one at once
// (4000 x 3000 fits a 3000 x 4000 box at 3000 x 2250), more than the decode or the
// encode holds, so the estimate must count both.
TEST_F(JobImage, WorkingSetOfABigPageCountsThePictureBesideTheResizedOne) {
  const SFileInfo page = Jpeg("big.jpg", u"big", 4000, 3000);
  const std::unique_ptr<IPageConverter> converter = MakeDefaultBackends().converter;
  const uint64_t picture = uint64_t{4000} * 3000 * 3, resized = uint64_t{3000} * 2250 * 3;
  for (int mode : {kConvertJpeg, kConvertJpegXR}) {
    SConvertParams params;
    params.mode = mode, params.resize = true, params.boxWidth = 3000, params.boxHeight = 4000;
    params.quality = mode == kConvertJpeg ? 80 : 40;
    EXPECT_GE(converter->WorkingSet(page.sPath, params), picture + resized) << mode;
  }
}

// A page's file counts where a decoder holds its bytes: the decode helper maps the
// sealed copy of a JPEG XR page for the whole decode, padding and all, while libjpeg
// reads a JPEG through a small buffer.
TEST_F(JobImage, WorkingSetCountsThePaddedFileWhereADecoderHoldsIt) {
  const SFileInfo jpeg = Jpeg("a.jpg", u"a", 80, 64);
  CPicloImage picture;
  ASSERT_TRUE(picture.Create(80, 64, 24, 0, nullptr));
  const fs::path jxr = in() / "b.hdp";
  {
    FileHandle file = FileHandle::Open(jxr, FileMode::CreateAlways);
    ASSERT_TRUE(PicloSaveJpegXR(40, &picture, file));
    ASSERT_TRUE(file.Close());
  }
  const std::unique_ptr<IPageConverter> converter = MakeDefaultBackends().converter;
  SConvertParams params;
  params.mode = kConvertJpeg;
  constexpr uint64_t kPadded = uint64_t{400} << 20;
  for (const fs::path& page : {jpeg.sPath, jxr}) {
    const uint64_t plain = converter->WorkingSet(page, params);
    fs::resize_file(page, kPadded);  // zeros, without taking the disk space
    const uint64_t padded = converter->WorkingSet(page, params);
    if (page == jxr) {
      // The decode's step now outweighs the others: the file and what it decodes.
      EXPECT_GT(padded, kPadded);
      EXPECT_LT(padded, kPadded + plain);
    } else {
      EXPECT_EQ(padded, plain);
    }
  }
}

// What a page counts against the job's budget is the largest of its steps: the decode
// (its picture's 24-bit form included), the resize (the picture beside the resized
// one), and the encode (the JPEG XR encoder's copy of what it encodes).
TEST_F(JobImage, WorkingSetIsTheLargestStep) {
  const SFileInfo page = Jpeg("a.jpg", u"a", 400, 300);
  SPicloProbe probe;
  {
    FileHandle file = FileHandle::Open(page.sPath, FileMode::Read);
    CPicloBuffFileIO io(file);
    ASSERT_TRUE(PicloProbeImage(&io, u"a.jpg", &probe));
  }
  const uint64_t decode = PicloDecodePeakBytes(probe), picture = 400 * 300 * 3;
  const std::unique_ptr<IPageConverter> converter = MakeDefaultBackends().converter;
  struct Case {
    int mode;
    int quality;
    bool resize;
    int boxWidth, boxHeight;
    uint64_t atLeast;
  };
  // The JPEG XR encoder holds a copy of what it encodes and the coded stream, which
  // the finest qualities make larger than the picture.
  const uint64_t bigBox = uint64_t{4000} * 3000 * 3, smallBox = uint64_t{200} * 150 * 3;
  const Case cases[] = {
      {kConvertJpeg, 80, false, 1, 1, decode},
      {kConvertJpegXR, 40, false, 1, 1, std::max(decode, 2 * picture + picture / 4 * 3)},
      {kConvertJpegXR, 2, false, 1, 1, std::max(decode, 2 * picture + picture / 4 * 5)},
      {kConvertJpeg, 80, true, 200, 150, std::max(decode, picture + smallBox)},
      {kConvertJpeg, 80, true, 4000, 3000, picture + bigBox},
      {kConvertJpegXR, 40, true, 4000, 3000, 2 * bigBox + bigBox / 4 * 3},
      {kConvertJpegXR, 100, true, 4000, 3000, 2 * bigBox + bigBox / 4 * 3},
      {kConvertJpegXR, 20, true, 4000, 3000, 3 * bigBox},
  };
  for (const Case& c : cases) {
    SConvertParams params;
    params.mode = c.mode, params.quality = c.quality, params.resize = c.resize, params.boxWidth = c.boxWidth,
    params.boxHeight = c.boxHeight;
    const uint64_t bytes = converter->WorkingSet(page.sPath, params);
    EXPECT_GE(bytes, c.atLeast) << c.mode << " " << c.quality << " " << c.resize << " " << c.boxWidth;
    // Steps follow one another: their sum would hold pages back for nothing.
    EXPECT_LT(bytes, c.atLeast + (16u << 20)) << c.mode << " " << c.quality << " " << c.resize << " " << c.boxWidth;
  }
}

