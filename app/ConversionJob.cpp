#include "app/ConversionJob.h"

#include <algorithm>
#include <cstdio>
#include <system_error>

#include "app/Helpers.h"
#include "app/StartChecks.h"
#include "platform/Path.h"
#include "platform/Text.h"

namespace tomelet {

namespace fs = std::filesystem;

namespace {

std::u16string PageText(std::u16string_view name, size_t index, size_t count) {
  // The numbers go in before the name, which may itself hold "%d/%d".
  std::u16string text = kStatusPage;
  char numbers[48];
  std::snprintf(numbers, sizeof numbers, "%zu/%zu", index, count);
  size_t pos = text.find(u"%d/%d");
  if (pos != std::u16string::npos) text.replace(pos, 5, Utf8ToUtf16(numbers));
  return FormatText(text, name);
}

// The output name of a page: its override, or its display name with the extension
// of the output format.
std::u16string OutputName(const SFileInfo& page, int mode) {
  if (!page.sStoreName.empty()) return page.sStoreName;
  return ReplaceExtension(page.sName, mode == kConvertJpeg ? u"jpg" : u"hdp");
}

// The stored name of a page bound as it is.
std::u16string BindOnlyName(const SFileInfo& page) {
  if (page.bFirstPage) return u"##first" + GetPathExtension(page.sName);
  if (page.bLastPage) return u"##last" + GetPathExtension(page.sName);
  return page.sName;
}

// A display name placed under folder; one leading separator is dropped as a join
// would; a name that would leave the folder gives nothing.
std::optional<fs::path> PlaceUnder(const fs::path& folder, std::u16string_view name) {
  if (!name.empty() && (name.front() == u'\\' || name.front() == u'/')) name.remove_prefix(1);
  return ConfinedPath(folder, name);
}

bool SameFile(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  return fs::exists(b, ec) && fs::equivalent(a, b, ec);
}

// Something in the output's place that is no regular file (a named pipe would hold
// the writer until a reader comes) is never written into.
bool OccupiedByNonFile(const fs::path& output) {
  std::error_code ec;
  return fs::exists(output, ec) && !IsRegularFile(output);
}

class CJobRun {
 public:
  CJobRun(const SJobRequest& request, IJobReporter& reporter, const std::atomic<bool>& stop)
      : r_(request), s_(request.settings), reporter_(reporter), stop_(stop) {}

  bool Run();
  SJobOutcome Outcome() const {
    SJobOutcome outcome;
    outcome.success = success_;
    if (!success_) outcome.lastError = lastError_;
    outcome.pagesLeftOut = leftOut_;
    outcome.lastLeftOut = lastLeftOut_;
    return outcome;
  }

 private:
  void Status(const std::u16string& text) {
    if (text.rfind(u"[ERR]", 0) == 0) lastError_ = text;
    reporter_.SetStatusText(text);
  }
  void Fail(const std::u16string& text) {
    success_ = false;
    Status(text);
  }
  // Ends the loop: the page could not be written, and neither can the next ones.
  bool SaveFailed(std::u16string_view shown) {
    Fail(FormatText(kStatusSaveFailed, shown));
    return false;
  }
  void LeaveOut(const SFileInfo& page) {
    ++leftOut_;
    lastLeftOut_ = page.sName;
  }
  void AddToBook(const fs::path& file, std::u16string_view storedName, const SFileInfo& page) {
    if (backends_.book->AddPage(file, storedName)) bookPages_.push_back(page.sName);
    else LeaveOut(page);
  }
  // False when the loop must end.
  bool ConvertPage(const SFileInfo& page, size_t index, size_t count);
  void WriteBook();
  void Finish() {
    if (!jobFolder_.empty()) {
      std::error_code ec;
      fs::remove_all(jobFolder_, ec);
    }
  }

  const SJobRequest& r_;
  const SAppSettings& s_;
  IJobReporter& reporter_;
  const std::atomic<bool>& stop_;
  SJobBackends backends_;
  bool binding_ = false;
  int mode_ = 0;
  bool success_ = true;
  std::u16string lastError_;
  size_t leftOut_ = 0;
  std::u16string lastLeftOut_;
  // Display names of the pages in the book, in book order.
  std::vector<std::u16string> bookPages_;
  fs::path workFolder_;
  fs::path jobFolder_;
  size_t intermediateCount_ = 0;
};

bool CJobRun::Run() {
  binding_ = s_.bArchiveZBK != 0;
  mode_ = ComboOrDefault(s_.nImageConvert, kConvertNone, IsValidConvertMode);
  backends_ = r_.backends ? r_.backends() : MakeDefaultBackends();

  std::u16string targetText = Utf16FromPath(r_.target);
  if (binding_) {
    bool ready = !r_.target.empty() && backends_.book && backends_.book->Open(r_.target);
    if (ready && mode_ != kConvertNone) {
      ready = backends_.converter && !r_.workRoot.empty();
      if (ready) jobFolder_ = MakeUniqueFolder(r_.workRoot, "job-");
      ready = ready && !jobFolder_.empty();
    }
    if (!ready) {
      Fail(FormatText(kStatusTargetFailed, targetText));
      Finish();
      return success_;
    }
    Status(FormatText(kStatusStart, targetText));
  }
  reporter_.SetControlsEnabled(false);

  if (binding_) {
    SBookSetup setup;
    setup.direction = ComboOrDefault(r_.direction, kDirectionNone, IsValidDirection);
    setup.scramble = s_.bEncryptFile != 0;
    setup.installId = s_.UUID;
    auto texts = s_.InfoTexts();
    for (size_t i = 0; i < texts.size(); ++i) setup.info[i] = *texts[i];
    backends_.book->Begin(setup);
    workFolder_ = jobFolder_;
  } else {
    workFolder_ = r_.destFolder;
  }

  std::vector<SFileInfo> pages = r_.pages;
  auto inserted = [](const std::u16string& image, const char16_t* storeName, bool first) {
    SFileInfo page;
    page.sPath = PathFromUtf16(image);
    page.sName = GetPathFileName(image);
    page.nSize = GetFileSizeByPath(page.sPath);
    page.sStoreName = storeName;
    page.bFirstPage = first;
    page.bLastPage = !first;
    return page;
  };
  if (s_.bInsertTitlePage) pages.insert(pages.begin(), inserted(s_.sTitlePageImage, u"##first.hdp", true));
  if (s_.bInsertLastPage) pages.push_back(inserted(s_.sLastPageImage, u"##last.hdp", false));

  for (size_t i = 0; i < pages.size() && !stop_.load(); ++i) {
    if (mode_ != kConvertNone) {
      if (!ConvertPage(pages[i], i + 1, pages.size())) break;
    } else if (binding_) {
      AddToBook(pages[i].sPath, BindOnlyName(pages[i]), pages[i]);
    }
  }

  if (binding_) WriteBook();
  Finish();
  return success_;
}

bool CJobRun::ConvertPage(const SFileInfo& page, size_t index, size_t count) {
  Status(PageText(page.sName, index, count));
  std::u16string name = OutputName(page, mode_);
  fs::path output;
  // How a failed save names the page: as the user knows it, never by the job's
  // private intermediate file.
  std::u16string shown;
  if (binding_) {
    // Intermediate pages get names of their own, so equal display names never meet.
    char file[32];
    std::snprintf(file, sizeof file, "%06zu.%s", ++intermediateCount_, mode_ == kConvertJpeg ? "jpg" : "hdp");
    output = jobFolder_ / file;
    shown = page.sName;
  } else {
    if (!workFolder_.is_absolute()) return SaveFailed(Utf16FromPath(workFolder_ / PathFromUtf16(name)));
    std::optional<fs::path> placed = PlaceUnder(workFolder_, name);
    if (!placed) {
      // A name that would leave the destination fails this page alone.
      Status(FormatText(kStatusSaveFailed, page.sName));
      LeaveOut(page);
      return true;
    }
    output = *placed;
    shown = Utf16FromPath(output);
  }
  if (SameFile(page.sPath, output) || OccupiedByNonFile(output) || !MakeFolders(output.parent_path()))
    return SaveFailed(shown);

  SConvertParams params;
  params.mode = mode_;
  params.quality = std::clamp(mode_ == kConvertJpeg ? s_.nImageQualityJPG : s_.nImageQualityHDP, kQualityMin,
                              kQualityMax);
  params.resize = s_.bImageResize != 0;
  params.boxWidth = std::max(1, s_.nImageResizeW);
  params.boxHeight = std::max(1, s_.nImageResizeH);
  params.filter = ComboOrDefault(s_.nImageResizeFilter, kFilterBicubic, IsValidFilter);

  switch (backends_.converter ? backends_.converter->Convert(page.sPath, output, params) : PageOutcome::OpenFailed) {
    case PageOutcome::OpenFailed:
      Status(FormatText(kStatusOpenFailed, page.sName));
      LeaveOut(page);
      return true;
    case PageOutcome::SaveFailed:
      return SaveFailed(shown);
    case PageOutcome::Done:
      break;
  }
  if (binding_) AddToBook(output, name, page);
  return true;
}

void CJobRun::WriteBook() {
  IBookBuilder& book = *backends_.book;
  // A job that failed puts no book in the target's place: an earlier book stays.
  // Its last error stays on the status line.
  if (!success_) {
    book.Rollback();
    return;
  }
  std::u16string targetText = Utf16FromPath(r_.target);
  Status(kStatusWriting);
  if (book.PlannedSize() > kMaxBookSize) {
    book.Rollback();
    Fail(FormatText(kStatusTooLarge, targetText));
    return;
  }
  if (book.Commit()) return;
  int64_t changed = book.ChangedPage();
  if (changed >= 0 && static_cast<size_t>(changed) < bookPages_.size())
    Fail(FormatText(kStatusPageChanged, bookPages_[static_cast<size_t>(changed)]));
  else
    Fail(FormatText(kStatusSaveFailed, targetText));
}

}  // namespace

bool CConversionJob::Run(const SJobRequest& request, IJobReporter& reporter, const std::atomic<bool>& stop) {
  CJobRun run(request, reporter, stop);
  bool success = run.Run();
  reporter.Finished(run.Outcome());
  return success;
}

CConversionJob::CConversionJob(IJobReporter& reporter) : reporter_(reporter) {}

CConversionJob::~CConversionJob() {
  RequestStop();
  Wait();
}

bool CConversionJob::Start(SJobRequest request) {
  if (running_.load()) return false;
  if (worker_.joinable()) worker_.join();
  stop_.store(false);
  success_.store(false);
  running_.store(true);
  try {
    worker_ = std::thread([this, request = std::move(request)]() {
      CJobRun run(request, reporter_, stop_);
      bool success = run.Run();
      success_.store(success);
      running_.store(false);
      // Last, so that whoever hears it finds the job ended.
      reporter_.Finished(run.Outcome());
    });
  } catch (const std::system_error&) {
    // No thread to be had: nothing started, and the caller stays idle.
    running_.store(false);
    return false;
  }
  return true;
}

void CConversionJob::Wait() {
  if (worker_.joinable()) worker_.join();
}

}  // namespace tomelet
