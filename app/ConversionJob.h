#pragma once
// The conversion job: binds the pages into a book, converts them, or both, on one
// worker thread, which hands the conversions to a pool of threads that work ahead of
// it; what it reports and writes is what converting one page after the other gives.
// Start it with a copy of the settings and of the page list; stop it with RequestStop
// (seen before each page; inside one only by a decode in the decode helper).

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/AppSettings.h"
#include "app/JobBackend.h"
#include "app/JobReporter.h"
#include "app/PageInfo.h"

namespace tomelet {

class CStopSignals;

struct SJobRequest {
  SAppSettings settings;           // a copy: the job never reads the dialog's record
  std::vector<SFileInfo> pages;    // a copy of the page list
  std::filesystem::path target;    // the book's path when binding (see BuildTargetPath)
  std::filesystem::path destFolder;  // where converted pages go when not binding
  int direction = 0;               // the direction combo's selection (-1: none, reads as 0)
  // A private folder (mode 0700) under which the job makes its own folder for
  // intermediate pages. Needed when binding and converting.
  std::filesystem::path workRoot;
  // Where the libraries come from; empty means MakeDefaultBackends.
  std::function<SJobBackends()> backends;
  // Threads that convert pages at once (0: one per core), and the memory that the
  // pages converting at once may hold together (0: half the physical memory).
  size_t workers = 0;
  uint64_t memoryBudget = 0;
};

// Status texts of a job ("%s" is a path or a display name, "%d" numbers).
inline constexpr char16_t kStatusTargetFailed[] = u"대상 파일(%s)을 만들 수 없습니다. 다시 지정해 보세요";
// Converting and binding without a temporary folder for the converted pages.
inline constexpr char16_t kStatusTempFolderFailed[] = u"[ERR] 임시 폴더를 만들 수 없습니다: %s";
inline constexpr char16_t kStatusStart[] = u"변환(%s)을 시작합니다.";
inline constexpr char16_t kStatusPage[] = u"영상 변환: %s [%d/%d]";
inline constexpr char16_t kStatusOpenFailed[] = u"[ERR] 파일 열기 실패: %s";
inline constexpr char16_t kStatusSaveFailed[] = u"[ERR] 파일 저장 실패: %s";
inline constexpr char16_t kStatusTooLarge[] = u"[ERR] 4GB가 넘는 책은 만들 수 없습니다: %s";
inline constexpr char16_t kStatusWriting[] = u"파일 처리중...";
// A stop that came before any page of the list was bound: the book is not written ("%s" is its path).
inline constexpr char16_t kStatusStoppedNoPages[] = u"변환 중지: 묶은 페이지가 없어 파일(%s)을 쓰지 않았습니다";
// Not one page of the list went into the book (every one failed, or only the first-
// and last-page images were bound): the book is not written ("%s" is its path).
inline constexpr char16_t kStatusNoPagesBound[] = u"[ERR] 묶을 수 있는 페이지가 없어 파일(%s)을 쓰지 않았습니다";
// A page file that was gone or had changed size when the book was written.
inline constexpr char16_t kStatusPageChanged[] = u"[ERR] 책을 쓰는 동안 파일이 바뀌었습니다: %s";
// The decode helper could not be run: said once a job, at the first page that needs it;
// those pages are left out, the others convert.
inline constexpr char16_t kStatusHelperMissing[] =
    u"[ERR] 디코드 도우미(tomelet-decode)를 실행할 수 없어 JPEG XR과 DNG 파일은 건너뜁니다";

// A page that could not be decoded within the user's resource limits (ulimit): said
// for the page instead of the damaged-file text.
inline constexpr char16_t kStatusBeyondUserLimits[] = u"[ERR] 사용자 자원 한도(ulimit) 안에서 디코드할 수 없는 파일: %s";

// Memory ran out on the job's threads (an allocation failed): the job ends as failed and
// puts nothing in place; an earlier book stays.
inline constexpr char16_t kStatusOutOfMemory[] = u"[ERR] 메모리가 부족해 변환을 끝내지 못했습니다";

// The container keeps offsets and sizes in 32 bits.
inline constexpr uint64_t kMaxBookSize = 0xFFFFFFFFull;

class CConversionJob {
 public:
  explicit CConversionJob(IJobReporter& reporter);
  // Requests a stop and waits for the worker.
  ~CConversionJob();
  CConversionJob(const CConversionJob&) = delete;
  CConversionJob& operator=(const CConversionJob&) = delete;

  // Starts the worker; false when a job of this object is still running.
  bool Start(SJobRequest request);
  // The page being decoded in the decode helper ends at once: the helper is gone when
  // this returns.
  void RequestStop();
  // Stops the job and puts no book in place: an earlier book stays (the program is
  // being ended). Pages already placed in the destination stay.
  void Abandon() {
    abandon_.store(true);
    RequestStop();
  }
  // From now on a stop signal gives up this object's jobs from its handler, as Abandon
  // does, whatever the thread that watches the signals is doing; a job started after
  // a signal came is given up from its start. Until this object goes.
  void AbandonOnStopSignals(CStopSignals& stopSignals);
  bool IsRunning() const { return running_.load(); }
  // Waits for the worker to end (returns at once when none runs).
  void Wait();
  // Result of the last job; valid once IsRunning() is false.
  bool Succeeded() const { return success_.load(); }

  // Runs a whole job on the calling thread. Returns the success flag.
  static bool Run(const SJobRequest& request, IJobReporter& reporter, const std::atomic<bool>& stop);

 private:
  // The same; abandon (may be null) is Abandon's flag, and ended hears the result
  // before the reporter hears Finished.
  static bool Run(const SJobRequest& request, IJobReporter& reporter, const std::atomic<bool>& stop,
                  const std::atomic<bool>* abandon, const std::function<void(bool)>& ended);

  IJobReporter& reporter_;
  std::thread worker_;
  // Set by a stop signal's handler (AbandonOnStopSignals), never cleared.
  std::atomic<bool> ending_{false};
  std::atomic<bool> stop_{false};
  std::atomic<bool> abandon_{false};
  bool watchesSignals_ = false;
  std::atomic<bool> running_{false};
  std::atomic<bool> success_{false};
};

}  // namespace tomelet
