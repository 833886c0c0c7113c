#pragma once
// Puts a book in place only when it is complete, through a temporary file beside the
// target (platform/SafeReplace.h). A failed or abandoned write removes the temporary
// file: no half book is left behind and an existing book of that name stays as it
// was. The temporary file that a killed process left behind is removed when that
// target is written next.
//
//   CVornSafeTarget target;
//   if (!target.Open(path)) { /* the target cannot be created */ }
//   bool ok = book.WriteContainer(target.GetIO()) && target.Commit();
//   // when not committed, Rollback (or the destructor) removes the temporary file
//
// The book itself is written through the IVornIO that GetIO gives, so any other
// stream (a test's, or CVornIOWin::Create on a path) works with the writer as well.

#include <atomic>
#include <filesystem>
#include <memory>

#include "container/VornIO.h"
#include "platform/SafeReplace.h"

class CVornSafeTarget {
 public:
  CVornSafeTarget() = default;
  // Rolls back unless Commit succeeded.
  ~CVornSafeTarget();
  CVornSafeTarget(const CVornSafeTarget&) = delete;
  CVornSafeTarget& operator=(const CVornSafeTarget&) = delete;

  // Removes the temporary files of target that no process writes any more, and
  // creates one of its own. False when it cannot be created (the folder is missing
  // or not writable, or target names a folder).
  bool Open(const std::filesystem::path& target);
  // The stream to write the book into; null when not open.
  IVornIO* GetIO();
  // Syncs and closes the temporary file and renames it over the target. False, after
  // a rollback, when any of that fails, or when giveUp (may be null) is set once the
  // file is on the disk; the target is then untouched.
  bool Commit(const std::atomic<bool>* giveUp = nullptr);
  // Closes and removes the temporary file; the target is untouched.
  void Rollback();

  const std::filesystem::path& TempPath() const { return replace_.TempPath(); }

 private:
  tomelet::CSafeReplace replace_;
  std::unique_ptr<CVornIOWin> io_;
};
