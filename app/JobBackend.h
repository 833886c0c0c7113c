#pragma once
// What a conversion job needs from the libraries below it: a book under
// construction and a page converter. The program uses the container writer and the
// image library (MakeDefaultBackends); tests may put their own in place to reach
// failures that real files cannot (a 4 GiB book, a failing disk).

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace tomelet {

struct SBookSetup {
  int direction = 0;  // 0 none, 1 left to right, 2 right to left
  bool scramble = false;
  std::array<uint8_t, 16> installId{};
  std::array<std::u16string, 10> info;  // title .. comment
  // Once set, Commit gives the book up at once, wherever its write stands, and fails.
  // May be null.
  const std::atomic<bool>* giveUp = nullptr;
};

class IBookBuilder {
 public:
  virtual ~IBookBuilder() = default;
  // Creates the book's temporary file beside target. False when it cannot be
  // created (the target cannot be written).
  virtual bool Open(const std::filesystem::path& target) = 0;
  // Starts an empty book.
  virtual bool Begin(const SBookSetup& setup) = 0;
  // Appends a page read from file, stored under name. False when the page is left
  // out (its file cannot be opened, or the book would grow too large for its format).
  virtual bool AddPage(const std::filesystem::path& file, std::u16string_view storedName) = 0;
  // The size the whole book would have in bytes, counting refused pages too.
  virtual uint64_t PlannedSize() const = 0;
  // Writes the whole book and puts it in the target's place. False on any failure:
  // the target is then untouched and the temporary file gone.
  virtual bool Commit() = 0;
  // After a failed Commit: the position, among the pages added, of the page whose
  // file was gone or no longer had the size it had when it was added; -1 when the
  // failure lay elsewhere (the disk, the target's folder).
  virtual int64_t ChangedPage() const { return -1; }
  // Gives up the book: the temporary file is removed (the destructor does it too).
  virtual void Rollback() = 0;
};

struct SConvertParams {
  int mode = 1;          // 1 JPEG XR, 2 JPEG
  int quality = 40;      // 1..100, for the encoder of the mode
  bool resize = false;
  int boxWidth = 1280;   // at least 1
  int boxHeight = 960;   // at least 1
  int filter = 1;        // 0 bilinear, 1 bicubic, 2 Lanczos
  // The job's stop; a decode that can be ended at once (in the decode helper) ends
  // when it is set. May be null.
  const std::atomic<bool>* stop = nullptr;
  // Threads a page's decoder may run besides its own (0: one per core): the cores
  // that the pages converting beside it leave free.
  unsigned threads = 0;
};

enum class PageOutcome {
  Done,
  OpenFailed,  // not readable, not decodable, or its resized image could not be made
  SaveFailed,  // the output could not be created or the encoder failed
  Stopped,     // the job's stop ended the page before it was done
  // The page's format decodes in the decode helper, which could not be run at all:
  // no fault of the page's.
  HelperMissing,
  // The page could not be decoded within the user's resource limits (ulimit).
  BeyondUserLimits,
};

class IPageConverter {
 public:
  virtual ~IPageConverter() = default;
  // Decodes source, converts it to 24 bits, resizes it when asked and encodes it
  // into output (created or replaced). A job calls it from several threads at once,
  // for different pages.
  virtual PageOutcome Convert(const std::filesystem::path& source, const std::filesystem::path& output,
                              const SConvertParams& params) = 0;
  // The memory Convert will hold at its peak for this page, judged from the file's
  // header without decoding it; a job lets pages run at once while the sum of theirs
  // stays within its budget.
  virtual uint64_t WorkingSet(const std::filesystem::path& source, const SConvertParams& params) {
    (void)source, (void)params;
    return 0;
  }
};

struct SJobBackends {
  std::unique_ptr<IBookBuilder> book;
  std::unique_ptr<IPageConverter> converter;
};

// The libraries' implementations. A member is null when its library is not built in.
SJobBackends MakeDefaultBackends();

}  // namespace tomelet
