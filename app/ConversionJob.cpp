#include "app/ConversionJob.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <new>
#include <set>
#include <system_error>

#include "app/Files.h"
#include "app/NameTexts.h"
#include "app/TempFolders.h"
#include "app/PagePool.h"
#include "app/StartChecks.h"
#include "imaging/PicloIsolate.h"
#include "platform/Path.h"
#include "platform/SafeReplace.h"
#include "platform/StopSignals.h"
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

// A page converts with the cores that the pages converting beside it leave free, lent
// to its decoder's threads until it is done.
PageOutcome ConvertWithFreeCores(IPageConverter* converter, const fs::path& source, const fs::path& output,
                                 SConvertParams params, CPagePool& pool) {
  struct SLent {
    CPagePool& pool;
    size_t cores;
    ~SLent() { pool.ReturnCores(cores); }
  } lent{pool, pool.BorrowFreeCores()};
  params.threads = static_cast<unsigned>(1 + lent.cores);
  return converter->Convert(source, output, params);
}

// The folders that making folder would create, outermost first.
std::vector<fs::path> MissingFolders(fs::path folder) {
  std::vector<fs::path> missing;
  std::error_code ec;
  for (; !folder.empty() && !fs::exists(fs::symlink_status(folder, ec)); folder = folder.parent_path()) {
    missing.insert(missing.begin(), folder);
    if (folder == folder.parent_path()) break;
  }
  return missing;
}

bool SamePath(const fs::path& a, const fs::path& b) {
  std::error_code ec1, ec2;
  const fs::path ca = fs::weakly_canonical(a, ec1), cb = fs::weakly_canonical(b, ec2);
  return !ec1 && !ec2 && ca == cb;
}

// Whether reading source may give what a page placed at output will hold: the same
// path, another name of the file there now, or a link that leads nowhere yet.
bool MayReadFrom(const fs::path& source, const fs::path& output) {
  struct stat s, o;
  if (::stat(source.c_str(), &s) != 0) return ::lstat(source.c_str(), &s) == 0 || SamePath(source, output);
  if (::stat(output.c_str(), &o) == 0 && s.st_dev == o.st_dev && s.st_ino == o.st_ino) return true;
  return SamePath(source, output);
}

class CJobRun {
 public:
  CJobRun(const SJobRequest& request, IJobReporter& reporter, const std::atomic<bool>& stop,
          const std::atomic<bool>* abandon = nullptr)
      : r_(request), s_(request.settings), reporter_(reporter), stop_(stop), abandon_(abandon) {}

  bool Run();
  // After Run threw std::bad_alloc, wherever it stood: what the run holds is let go and
  // nothing unfinished is put in place; the job fails unless its result was in place
  // already. Returns the success flag.
  bool RanOutOfMemory();
  // How the job ended; without its texts (which take memory) when texts is false.
  SJobOutcome Outcome(bool texts = true) const {
    SJobOutcome outcome;
    outcome.success = success_;
    if (texts && !success_) outcome.lastError = lastError_;
    outcome.pagesLeftOut = leftOut_;
    if (texts) outcome.lastLeftOut = lastLeftOut_;
    outcome.stoppedWithoutPages = stoppedWithoutPages_;
    outcome.abandoned = binding_ ? bookGivenUp_ : Abandoned();
    return outcome;
  }

 private:
  void Status(const std::u16string& text) {
    if (text.rfind(u"[ERR]", 0) == 0) lastError_ = text;
    reporter_.SetStatusText(text);
  }
  bool Abandoned() const { return abandon_ && abandon_->load(); }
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
    if (!backends_.book->AddPage(file, storedName)) {
      LeaveOut(page);
      return;
    }
    bookPages_.push_back(page.sName);
    if (!page.bFirstPage && !page.bLastPage) ++listPagesBound_;
  }
  void ConvertPages(const std::vector<SFileInfo>& pages);
  SConvertParams Params() const;
  // Where a converted page is written first when binding: in the job's folder, named
  // by its place in the list.
  fs::path StagedFile(size_t index) const;
  // A page's temporary file beside its output (not binding), in a folder rid of what
  // killed runs left there; null when it cannot be created.
  std::unique_ptr<CSafeReplace> Beside(const fs::path& output);
  // The page's file in the destination (not binding); nothing when its name would
  // leave the destination or the destination is not absolute.
  std::optional<fs::path> Destination(const SFileInfo& page) const;
  // Hands the pages from the first not handed over up to a few turns past turn to
  // the pool.
  void HandOver(const std::vector<SFileInfo>& pages, size_t turn);
  // Queues the conversion of the page at turn into output.
  size_t Enqueue(const fs::path& source, const fs::path& output, size_t turn, uint64_t cost);
  // Gives up the pages handed over past turn, once their conversions have ended:
  // they are handed over again after it.
  void GiveUpAfter(size_t turn);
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
  const std::atomic<bool>* abandon_;
  SJobBackends backends_;
  bool binding_ = false;
  int mode_ = 0;
  bool success_ = true;
  std::u16string lastError_;
  bool helperMissingTold_ = false;
  size_t leftOut_ = 0;
  std::u16string lastLeftOut_;
  bool stoppedWithoutPages_ = false;
  bool bookGivenUp_ = false;  // abandoned before the book was put in place
  bool decided_ = false;      // the result is in place (or was given up) as it stands
  // Display names of the pages in the book, in book order.
  std::vector<std::u16string> bookPages_;
  // Those of them that came from the list: the first- and last-page images alone make no book.
  size_t listPagesBound_ = 0;
  fs::path workFolder_;
  fs::path jobFolder_;
  SConvertParams params_;
  // Destination folders already rid of what killed runs left there.
  std::set<fs::path> swept_;

  // A page's conversion in the pool, from its hand-over to its turn.
  struct SAhead {
    std::optional<size_t> ticket;
    std::unique_ptr<CSafeReplace> beside;  // its temporary file (not binding)
    fs::path destination;                  // its output (not binding)
    std::atomic<bool> givenUp{false};      // a conversion not started yet never starts
  };
  CPagePool* pool_ = nullptr;
  std::unique_ptr<SAhead[]> ahead_;
  size_t handed_ = 0;
  size_t window_ = 0;
  bool handsOver_ = false;
};

bool CJobRun::Run() {
  binding_ = s_.bArchiveZBK != 0;
  mode_ = ComboOrDefault(s_.nImageConvert, kConvertNone, IsValidConvertMode);
  backends_ = r_.backends ? r_.backends() : MakeDefaultBackends();

  std::u16string targetText = Utf16FromPath(r_.target);
  if (binding_) {
    // What killed runs left beside their books and pages goes first.
    if (!r_.target.empty() && swept_.insert(r_.target.parent_path()).second)
      RemoveAbandonedTempFiles(r_.target.parent_path());
    bool ready = !r_.target.empty() && backends_.book && backends_.book->Open(r_.target);
    if (ready && mode_ != kConvertNone) ready = backends_.converter != nullptr;
    if (!ready) {
      Fail(FormatText(kStatusTargetFailed, targetText));
      Finish();
      return success_;
    }
    if (mode_ != kConvertNone) {
      if (!r_.workRoot.empty()) jobFolder_ = MakeUniqueFolder(r_.workRoot, "job-");
      if (jobFolder_.empty()) {
        // The private folder that the program could not make at its start is named
        // by where it would be.
        const fs::path where = r_.workRoot.empty() ? TempDirectory() : r_.workRoot;
        backends_.book->Rollback();
        Fail(FormatText(kStatusTempFolderFailed, Utf16FromPath(where)));
        return success_;
      }
    }
    Status(FormatText(kStatusStart, targetText));
  }
  reporter_.SetControlsEnabled(false);

  if (binding_) {
    SBookSetup setup;
    setup.direction = ComboOrDefault(r_.direction, kDirectionNone, IsValidDirection);
    setup.scramble = s_.bEncryptFile != 0;
    setup.installId = s_.UUID;
    setup.giveUp = abandon_;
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

  if (mode_ != kConvertNone) {
    ConvertPages(pages);
  } else if (binding_) {
    for (size_t i = 0; i < pages.size() && !stop_.load(); ++i)
      AddToBook(pages[i].sPath, BindOnlyName(pages[i]), pages[i]);
  }

  if (binding_) WriteBook();
  decided_ = true;
  Finish();
  return success_;
}

bool CJobRun::RanOutOfMemory() {
  // The pool has ended: nothing writes the pages converted ahead any more.
  ahead_.reset();
  pool_ = nullptr;
  if (backends_.book && !decided_) backends_.book->Rollback();
  backends_ = SJobBackends();
  std::vector<std::u16string>().swap(bookPages_);
  try {
    Finish();
  } catch (const std::bad_alloc&) {
    // The job's folder stays for the private folder's removal at the end.
  }
  if (decided_) return success_;
  stoppedWithoutPages_ = false;
  bookGivenUp_ = Abandoned();
  lastError_.clear();
  try {
    Fail(kStatusOutOfMemory);
  } catch (const std::bad_alloc&) {
    // Told without its text.
  }
  success_ = false;
  return success_;
}

SConvertParams CJobRun::Params() const {
  SConvertParams params;
  params.mode = mode_;
  params.quality = std::clamp(mode_ == kConvertJpeg ? s_.nImageQualityJPG : s_.nImageQualityHDP, kQualityMin,
                              kQualityMax);
  params.resize = s_.bImageResize != 0;
  params.boxWidth = std::max(1, s_.nImageResizeW);
  params.boxHeight = std::max(1, s_.nImageResizeH);
  params.filter = ComboOrDefault(s_.nImageResizeFilter, kFilterBicubic, IsValidFilter);
  params.stop = &stop_;
  return params;
}

fs::path CJobRun::StagedFile(size_t index) const {
  // Intermediate pages get names of their own, so equal display names never meet.
  char file[32];
  std::snprintf(file, sizeof file, "%06zu.%s", index + 1, mode_ == kConvertJpeg ? "jpg" : "hdp");
  return jobFolder_ / file;
}

std::unique_ptr<CSafeReplace> CJobRun::Beside(const fs::path& output) {
  const fs::path folder = output.parent_path();
  if (swept_.insert(folder).second) RemoveAbandonedTempFiles(folder);
  auto beside = std::make_unique<CSafeReplace>();
  // The converter writes the file by its name.
  if (!beside->Create(output).IsOpen()) return nullptr;
  return beside;
}

std::optional<fs::path> CJobRun::Destination(const SFileInfo& page) const {
  if (!workFolder_.is_absolute()) return std::nullopt;
  return PlaceUnder(workFolder_, OutputName(page, mode_));
}

// The pages are handed to the pool in list order, a few turns ahead of the page whose
// turn it is; everything the user and the book see happens here, at each page's turn,
// as when the pages are converted one after the other. A page converted ahead waits
// in its own file (in the job's folder when binding, else beside its output) and is
// dropped with it after a stop or a failed save, once its conversion has ended.
void CJobRun::ConvertPages(const std::vector<SFileInfo>& pages) {
  params_ = Params();
  handsOver_ = backends_.converter && (!binding_ || !jobFolder_.empty());
  const size_t workers = r_.workers ? r_.workers : DefaultWorkerCount();
  window_ = 2 * workers;
  handed_ = 0;
  ahead_ = std::make_unique<SAhead[]>(pages.size());
  {
    CPagePool pool(handsOver_ ? workers : 0, r_.memoryBudget ? r_.memoryBudget : DefaultMemoryBudget());
    pool_ = &pool;
    for (size_t i = 0; i < pages.size() && !stop_.load(); ++i) {
      HandOver(pages, i);
      const bool goesOn = ConvertPage(pages[i], i + 1, pages.size());
      // Its file goes only after its conversion, which would otherwise make it again.
      if (ahead_[i].ticket) pool.Take(*ahead_[i].ticket);
      ahead_[i].beside.reset();
      if (!goesOn) break;
    }
    pool_ = nullptr;
  }
  // The pool's threads have ended: nothing writes these files any more.
  ahead_.reset();
}

size_t CJobRun::Enqueue(const fs::path& source, const fs::path& output, size_t turn, uint64_t cost) {
  IPageConverter* converter = backends_.converter.get();
  const SConvertParams params = params_;
  CPagePool& pool = *pool_;
  const std::atomic<bool>& givenUp = ahead_[turn].givenUp;
  return pool.Add(cost, [converter, source, output, params, &pool, &givenUp] {
    if (givenUp.load()) return static_cast<int>(PageOutcome::Stopped);
    return static_cast<int>(ConvertWithFreeCores(converter, source, output, params, pool));
  });
}

void CJobRun::HandOver(const std::vector<SFileInfo>& pages, size_t turn) {
  // A page that failed before converting was never handed over.
  handed_ = std::max(handed_, turn);
  while (handsOver_ && handed_ < pages.size() && handed_ < turn + window_) {
    const SFileInfo& page = pages[handed_];
    SAhead& ahead = ahead_[handed_];
    fs::path output;
    if (binding_) {
      output = StagedFile(handed_);
    } else {
      std::optional<fs::path> destination = Destination(page);
      // A page that fails before converting, or makes its folder, does so at its turn.
      std::error_code ec;
      if (!destination || !fs::is_directory(destination->parent_path(), ec)) break;
      // A page read from where an earlier page is still to be placed waits until
      // that page is there, as it would be converting one after the other.
      bool waits = false;
      for (size_t k = turn; k < handed_ && !waits; ++k) waits = MayReadFrom(page.sPath, ahead_[k].destination);
      if (waits && handed_ > turn) break;
      ahead.beside = Beside(*destination);
      if (!ahead.beside) break;
      ahead.destination = *destination;
      output = ahead.beside->TempPath();
    }
    ahead.ticket = Enqueue(page.sPath, output, handed_, backends_.converter->WorkingSet(page.sPath, params_));
    ++handed_;
  }
}

void CJobRun::GiveUpAfter(size_t turn) {
  for (size_t k = turn + 1; k < handed_; ++k) ahead_[k].givenUp.store(true);
  for (size_t k = turn + 1; k < handed_; ++k) {
    SAhead& ahead = ahead_[k];
    if (ahead.ticket) pool_->Take(*ahead.ticket);
    ahead.ticket.reset();
    ahead.beside.reset();
    ahead.destination.clear();
    ahead.givenUp.store(false);
    if (binding_) {
      std::error_code ec;
      fs::remove(StagedFile(k), ec);
    }
  }
  handed_ = std::min(handed_, turn + 1);
}

bool CJobRun::ConvertPage(const SFileInfo& page, size_t index, size_t count) {
  Status(PageText(page.sName, index, count));
  std::u16string name = OutputName(page, mode_);
  fs::path output;
  // How a failed save names the page: as the user knows it, never by the job's
  // private intermediate file.
  std::u16string shown;
  if (binding_) {
    output = StagedFile(index - 1);
    shown = page.sName;
  } else {
    if (!workFolder_.is_absolute()) return SaveFailed(Utf16FromPath(workFolder_ / PathFromUtf16(name)));
    std::optional<fs::path> placed = Destination(page);
    if (!placed) {
      // A name that would leave the destination fails this page alone.
      Status(FormatText(kStatusSaveFailed, page.sName));
      LeaveOut(page);
      return true;
    }
    output = *placed;
    shown = Utf16FromPath(output);
  }
  SAhead& mine = ahead_[index - 1];
  // A page that places nothing leaves none of the folders made for it behind; its
  // temporary file goes first, once its conversion has ended.
  struct SFoldersMade {
    std::vector<fs::path> folders;  // outermost first
    SAhead& page;
    CPagePool& pool;
    bool keep = false;
    ~SFoldersMade() {
      if (keep || folders.empty()) return;
      if (page.ticket) pool.Take(*page.ticket);
      page.beside.reset();
      for (auto it = folders.rbegin(); it != folders.rend(); ++it) ::rmdir(it->c_str());
    }
  } made{MissingFolders(output.parent_path()), mine, *pool_};
  if (SameFile(page.sPath, output) || !MayBeReplaced(output) || !MakeFolders(output.parent_path()))
    return SaveFailed(shown);

  int result = static_cast<int>(PageOutcome::OpenFailed);
  for (bool ranAhead = mine.ticket.has_value();; ranAhead = false) {
    if (!mine.ticket && backends_.converter) {
      fs::path into = output;
      if (!binding_) {
        mine.beside = Beside(output);
        if (!mine.beside) return SaveFailed(shown);
        into = mine.beside->TempPath();
      }
      mine.ticket = Enqueue(page.sPath, into, index - 1, 0);
    }
    if (mine.ticket) result = pool_->Take(*mine.ticket);
    // Pages converted ahead took room that converting one after the other leaves
    // free: a failed save counts only once the page has been written alone, after the
    // pages before it and with none after it.
    // So does a lack of memory.
    if (!ranAhead || (result != static_cast<int>(PageOutcome::SaveFailed) && result != CPagePool::kOutOfMemory))
      break;
    GiveUpAfter(index - 1);
    mine.ticket.reset();
    mine.beside.reset();
  }
  // Memory ran out for the page alone too: the job cannot go on.
  if (result == CPagePool::kOutOfMemory) throw std::bad_alloc();
  PageOutcome outcome = PageOutcome::OpenFailed;
  for (PageOutcome known : {PageOutcome::Done, PageOutcome::SaveFailed, PageOutcome::Stopped, PageOutcome::HelperMissing,
                            PageOutcome::BeyondUserLimits})
    if (result == static_cast<int>(known)) outcome = known;
  switch (outcome) {
    case PageOutcome::OpenFailed:
      Status(FormatText(kStatusOpenFailed, page.sName));
      LeaveOut(page);
      return true;
    case PageOutcome::BeyondUserLimits:
      Status(FormatText(kStatusBeyondUserLimits, page.sName));
      LeaveOut(page);
      return true;
    case PageOutcome::HelperMissing:
      // Once: every such page would say the same, and none of them is damaged.
      if (!helperMissingTold_) Status(kStatusHelperMissing);
      helperMissingTold_ = true;
      LeaveOut(page);
      return true;
    case PageOutcome::SaveFailed:
      return SaveFailed(shown);
    case PageOutcome::Stopped:
      // As if the stop had come before the page.
      return false;
    case PageOutcome::Done:
      break;
  }
  if (!binding_ && !mine.beside->Commit()) return SaveFailed(shown);
  made.keep = true;
  if (binding_) AddToBook(output, name, page);
  return true;
}

void CJobRun::WriteBook() {
  IBookBuilder& book = *backends_.book;
  // A job that failed puts no book in the target's place: an earlier book stays.
  // Its last error stays on the status line. Nor does an abandoned one.
  if (!success_ || Abandoned()) {
    book.Rollback();
    bookGivenUp_ = Abandoned();
    return;
  }
  std::u16string targetText = Utf16FromPath(r_.target);
  // A book without a page of the list would only take the earlier one's place.
  if (listPagesBound_ == 0 && stop_.load()) {
    book.Rollback();
    stoppedWithoutPages_ = true;
    Status(FormatText(kStatusStoppedNoPages, targetText));
    return;
  }
  // Pages refused for their size count here, so that the text names the reason.
  const bool tooLarge = book.PlannedSize() > kMaxBookSize;
  if (tooLarge || listPagesBound_ == 0) {
    book.Rollback();
    Fail(FormatText(tooLarge ? kStatusTooLarge : kStatusNoPagesBound, targetText));
    return;
  }
  Status(kStatusWriting);
  if (book.Commit()) return;
  // Given up: nobody is left to read why.
  bookGivenUp_ = Abandoned();
  if (bookGivenUp_) return;
  int64_t changed = book.ChangedPage();
  if (changed >= 0 && static_cast<size_t>(changed) < bookPages_.size())
    Fail(FormatText(kStatusPageChanged, bookPages_[static_cast<size_t>(changed)]));
  else
    Fail(FormatText(kStatusSaveFailed, targetText));
}

}  // namespace

bool CConversionJob::Run(const SJobRequest& request, IJobReporter& reporter, const std::atomic<bool>& stop) {
  return Run(request, reporter, stop, nullptr, nullptr);
}

bool CConversionJob::Run(const SJobRequest& request, IJobReporter& reporter, const std::atomic<bool>& stop,
                         const std::atomic<bool>* abandon, const std::function<void(bool)>& ended) {
  CJobRun run(request, reporter, stop, abandon);
  bool success;
  // No exception leaves the job's thread: memory that runs out fails the job.
  try {
    success = run.Run();
  } catch (const std::bad_alloc&) {
    success = run.RanOutOfMemory();
  }
  if (ended) ended(success);
  // Last, so that whoever hears it finds the job ended; without the texts when memory
  // is too short for them, so that the dialog still goes idle.
  try {
    reporter.Finished(run.Outcome());
  } catch (const std::bad_alloc&) {
    try {
      reporter.Finished(run.Outcome(false));
    } catch (const std::bad_alloc&) {
    }
  }
  return success;
}

CConversionJob::CConversionJob(IJobReporter& reporter) : reporter_(reporter) {}

void CConversionJob::RequestStop() { PicloStopIsolated(stop_); }

CConversionJob::~CConversionJob() {
  RequestStop();
  Wait();
  if (watchesSignals_) CStopSignals::ForgetFlags(&ending_);
}

void CConversionJob::AbandonOnStopSignals(CStopSignals& stopSignals) {
  // In this order: whoever sees the stop finds the job abandoned, and Start, which
  // clears the other two, finds ending_ set by a signal that came before it did.
  watchesSignals_ = stopSignals.SetFlags({&ending_, &abandon_, &stop_});
}

bool CConversionJob::Start(SJobRequest request) {
  if (running_.load()) return false;
  if (worker_.joinable()) worker_.join();
  stop_.store(false);
  abandon_.store(false);
  // After the two are cleared: a signal that came before is seen here, and one that
  // comes after sets them again itself.
  if (ending_.load()) Abandon();
  success_.store(false);
  running_.store(true);
  try {
    worker_ = std::thread([this, request = std::move(request)]() {
      Run(request, reporter_, stop_, &abandon_, [this](bool success) {
        success_.store(success);
        running_.store(false);
      });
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
