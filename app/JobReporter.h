#pragma once
// How a conversion job talks to whoever started it. Every call comes from the
// worker thread: the dialog forwards them to its own thread (queued calls), tests
// record them. Each call carries everything it needs; nothing is read back.

#include <cstddef>
#include <string>

namespace tomelet {

// How a job ended.
struct SJobOutcome {
  // False when the target could not be created, a page could not be written or the
  // book could not be written; a stopped job succeeds.
  bool success = false;
  // The last "[ERR]" text of a failed job, else empty; the status line should keep
  // showing it.
  std::u16string lastError;
  // Pages that were left out of the result (not readable, not decodable, or refused),
  // and the display name of the last of them. Pages after a stop are not counted.
  size_t pagesLeftOut = 0;
  std::u16string lastLeftOut;
  // Stopped before any page of the list was bound: no book was written and an earlier one stays;
  // the job's last text (kStatusStoppedNoPages) says so, and no completion text may.
  bool stoppedWithoutPages = false;
  // Given up, the program being ended: no book was put in place (converted pages
  // placed before stay), and nobody is left to tell.
  bool abandoned = false;
};

class IJobReporter {
 public:
  virtual ~IJobReporter() = default;
  // A text for the status line. An empty text is never sent.
  virtual void SetStatusText(const std::u16string& text) = 0;
  // false when the job starts working (controls that a job must not change are
  // disabled); true again is the dialog's own business after Finished.
  virtual void SetControlsEnabled(bool enabled) = 0;
  // The last call of a job.
  virtual void Finished(const SJobOutcome& outcome) = 0;
};

}  // namespace tomelet
