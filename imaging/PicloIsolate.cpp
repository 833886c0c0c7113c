#include "imaging/PicloIsolate.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "imaging/PicloDecoders.h"
#include "imaging/PicloIO.h"
#include "imaging/PicloImage.h"
#include "imaging/PicloInternal.h"
#include "imaging/PicloIsolateBlock.h"
#include "imaging/PicloLoad.h"
#include "imaging/PicloProbe.h"

// The helper's place in the build tree. Only the build's own test, benchmark and fuzz
// programs define it (imaging/CMakeLists.txt): they lie elsewhere in the tree. The
// shipped program does not, so it runs no helper but its own.
__attribute__((weak)) const char* PicloDecodeHelperBuildPath();

namespace {

constexpr const char kHelperName[] = "tomelet-decode";

// The stop that the calling thread's decodes watch, if any.
thread_local const std::atomic<bool>* tStop = nullptr;

bool StopRequested() { return tStop != nullptr && tStop->load(); }

// How often a wait looks at the stop.
constexpr long kStopPollMs = 20;

// A descriptor closed however the decode ends.
struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd >= 0) close(fd);
  }
};

// Above the descriptors the helper's are set up on, so that no set-up step overwrites
// one not yet moved.
int Raise(int fd) {
  if (fd < 0 || fd > kPicloHelperBlockFd) return fd;
  int high = fcntl(fd, F_DUPFD_CLOEXEC, kPicloHelperBlockFd + 1);
  close(fd);
  return high;
}

int NewMemoryFile(const char* name) {
  return Raise(memfd_create(name, MFD_CLOEXEC | MFD_ALLOW_SEALING));
}

bool WriteAll(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// The stream's bytes in a memory file that nobody can change or resize afterwards;
// -1 when they cannot be copied (*outOfMemory when memory ran out for the copy,
// *overFileSize when the file would pass the user's file-size limit).
int PageFile(IPicloIO* io, bool* outOfMemory, bool* overFileSize) {
  *outOfMemory = false;
  *overFileSize = false;
  const int32_t size = io->GetSize();
  if (size <= 0 || io->Seek(0, 0) != 0) return -1;
  Fd page(NewMemoryFile("tomelet-page"));
  if (page.fd < 0) return -1;
  constexpr uint32_t kPiece = 1u << 20;
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[kPiece]);
  if (!buffer) {
    *outOfMemory = true;
    return -1;
  }
  for (uint32_t done = 0; done < static_cast<uint32_t>(size);) {
    const uint32_t n = std::min(kPiece, static_cast<uint32_t>(size) - done);
    if (!io->Read(buffer.get(), n)) return -1;
    if (!WriteAll(page.fd, buffer.get(), n)) {
      *overFileSize = errno == EFBIG;
      return -1;
    }
    done += n;
  }
  if (fcntl(page.fd, F_ADD_SEALS, F_SEAL_WRITE | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0) return -1;
  const int fd = page.fd;
  page.fd = -1;
  return fd;
}

// The answer block at its full size (pages exist only once written), sealed so that
// the helper cannot shrink it under the parent's reads; -1 when it cannot be made
// (*overFileSize when its size passes the user's file-size limit).
int BlockFile(size_t bytes, bool* overFileSize) {
  *overFileSize = false;
  Fd block(NewMemoryFile("tomelet-picture"));
  if (block.fd < 0) return -1;
  if (ftruncate(block.fd, static_cast<off_t>(bytes)) != 0) {
    *overFileSize = errno == EFBIG;
    return -1;
  }
  if (fcntl(block.fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0) return -1;
  const int fd = block.fd;
  block.fd = -1;
  return fd;
}

// The block for the picture the page's header tells, so that a page needs room for
// itself, not for the largest page: its width and height in either order (a quarter
// turn swaps them), 32 bits a pixel where the decoder keeps them; the largest block
// when the header tells no size that fits the cap.
size_t BlockBytesFor(IPicloIO* io, int format) {
  SPicloProbe probe;
  if (!PicloProbeAs(io, format, &probe)) return kPicloBlockBytes;
  const unsigned depth = probe.alpha ? 32 : 24;
  if (!CPicloImage::FitsLimits(probe.width, probe.height, depth)) return kPicloBlockBytes;
  const uint64_t pixels = std::max(uint64_t{CPicloImage::PitchFor(probe.width, depth)} * probe.height,
                                   uint64_t{CPicloImage::PitchFor(probe.height, depth)} * probe.width);
  return kPicloBlockPixelOffset + static_cast<size_t>(std::min(pixels, kPicloMaxImageBytes));
}

// The helper in the libexec folder next to the running program's own (the build tree
// lays them out alike); in the build's own test programs, the one the build made when
// none lies there.
const std::string& HelperPath() {
  static const std::string path = [] {
    std::string installed;
    std::string self(4096, '\0');
    ssize_t n = readlink("/proc/self/exe", self.data(), self.size() - 1);
    if (n > 0) {
      self.resize(static_cast<size_t>(n));
      if (self.find('/') != std::string::npos)
        installed = self.substr(0, self.rfind('/') + 1) + TOMELET_HELPER_FROM_PROGRAM "/" + kHelperName;
    }
    if (!installed.empty() && access(installed.c_str(), X_OK) == 0) return installed;
    if (PicloDecodeHelperBuildPath != nullptr) return std::string(PicloDecodeHelperBuildPath());
    return installed;
  }();
  return path;
}

// Reasons a program cannot be started at all, whatever the page.
bool CannotRun(int error) {
  return error == ENOENT || error == EACCES || error == ENOEXEC || error == ENOTDIR || error == ELOOP ||
         error == EPERM || error == ENAMETOOLONG;
}

// Memory that ran out in this process while the user's limit bounds its address space
// (the program sets none of its own): the page is not known to be at fault.
void TellIfBeyondUsersSpace(bool outOfMemory, PicloIsolatedFailure* why) {
  rlimit space{};
  if (outOfMemory && getrlimit(RLIMIT_AS, &space) == 0 && space.rlim_cur != RLIM_INFINITY)
    *why = PicloIsolatedFailure::kBeyondUserLimits;
}

// Memory files obey the user's file-size limit (ulimit -f) as other files do; one that
// would pass it fails with EFBIG (the program ignores SIGXFSZ): the page is not known
// to be at fault.
void TellIfBeyondUsersFileSize(bool overFileSize, PicloIsolatedFailure* why) {
  rlimit size{};
  if (overFileSize && getrlimit(RLIMIT_FSIZE, &size) == 0 && size.rlim_cur != RLIM_INFINITY)
    *why = PicloIsolatedFailure::kBeyondUserLimits;
}

// The dynamic loader's status when the helper's own libraries cannot be loaded; the
// helper itself never ends with it.
constexpr int kLoaderFailedStatus = 127;

long MillisecondsSince(const timespec& start) {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
}

// True once the helper has ended, without reaping it (its id, and so its process
// group's, stays taken).
bool HasEnded(pid_t helper) {
  siginfo_t info{};
  while (waitid(P_PID, static_cast<id_t>(helper), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
    if (errno != EINTR) return true;  // not ours to wait for: nothing left to wait on
  }
  return info.si_pid == helper;
}

// The helpers running, each with the stop it watches (null: none), until they have
// ended and are about to be reaped: PicloStopIsolated ends those of its stop.
struct SRunningHelper {
  pid_t pid;
  const std::atomic<bool>* stop;
};
std::mutex gRunningLock;
std::vector<SRunningHelper> gRunning;

// Blocks until the helper has ended, without reaping it.
void AwaitEnd(pid_t helper) {
  siginfo_t info{};
  while (waitid(P_PID, static_cast<id_t>(helper), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
  }
}

// How a helper ended.
struct SHelperEnd {
  int status = -1;        // its exit status when it ended normally in time, else -1
  bool overCpu = false;   // ended by its CPU time limit (the parent never kills it so)
};

// Waits for the helper up to the time limit and kills it past the limit (a stop kills
// it at once, PicloStopIsolated); then kills whatever it started, and reaps it.
SHelperEnd WaitForHelper(pid_t helper, int seconds) {
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, helper, 0));
  timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  bool inTime = true;
  while (!HasEnded(helper)) {
    const long leftMs = seconds * 1000L - MillisecondsSince(start);
    if (leftMs <= 0 || StopRequested()) {
      inTime = false;
      kill(helper, SIGKILL);
      AwaitEnd(helper);
      break;
    }
    if (pidfd >= 0) {
      // Readable once the helper has ended. A stop that is only set, not asked for
      // through PicloStopIsolated, is seen here too.
      pollfd p{pidfd, POLLIN, 0};
      poll(&p, 1, static_cast<int>(std::min(leftMs, tStop ? kStopPollMs : 1000L)));
    } else {
      timespec pause{0, 1000000};
      nanosleep(&pause, nullptr);
    }
  }
  if (pidfd >= 0) close(pidfd);
  // Ended by a stop, however it looks.
  if (StopRequested()) inTime = false;
  {
    // From here on its id may be given to another process: no stop may kill by it.
    std::lock_guard<std::mutex> lock(gRunningLock);
    std::erase_if(gRunning, [helper](const SRunningHelper& r) { return r.pid == helper; });
  }
  kill(-helper, SIGKILL);
  int status = 0;
  pid_t reaped;
  while ((reaped = waitpid(helper, &status, 0)) < 0 && errno == EINTR) {
  }
  SHelperEnd end;
  if (!inTime || reaped != helper) return end;
  if (WIFEXITED(status)) end.status = WEXITSTATUS(status);
  // The soft limit sends SIGXCPU, the hard one SIGKILL; only the parent kills otherwise.
  end.overCpu = WIFSIGNALED(status) && (WTERMSIG(status) == SIGXCPU || WTERMSIG(status) == SIGKILL);
  return end;
}

// True when the user's hard CPU limit, which the helper inherits, leaves it less than
// it asks for (the helper's own limits, imaging/helper/PicloHelper.h).
bool CpuCutByUser() {
  rlimit cpu{};
  return getrlimit(RLIMIT_CPU, &cpu) == 0 && cpu.rlim_max != RLIM_INFINITY &&
         cpu.rlim_max < static_cast<rlim_t>(kPicloIsolatedDecodeSeconds) + 1;
}

// The helper's id; -1 and the reason in *error when it could not be started.
pid_t SpawnHelper(const char* helper, const char* decoderName, int pageFd, int blockFd, int* error) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  // Its dead parent is told by this id, not by the reaper that would take it over.
  const std::string parent = std::to_string(getpid());
  if (posix_spawn_file_actions_init(&actions) != 0) return -1;
  if (posix_spawnattr_init(&attr) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return -1;
  }
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  bool ready =
      posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0) == 0 &&
      posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0) == 0 &&
#ifndef TOMELET_ADDRESS_SANITIZER
      posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO) == 0 &&
#endif
      // (In sanitizer builds the helper's reports reach the caller's standard error.)
      posix_spawn_file_actions_adddup2(&actions, pageFd, kPicloHelperPageFd) == 0 &&
      posix_spawn_file_actions_adddup2(&actions, blockFd, kPicloHelperBlockFd) == 0 &&
      // Whatever other threads opened without close-on-exec stays here.
      posix_spawn_file_actions_addclosefrom_np(&actions, kPicloHelperBlockFd + 1) == 0 &&
      posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0 &&
      posix_spawnattr_setpgroup(&attr, 0) == 0 && posix_spawnattr_setsigmask(&attr, &none) == 0 &&
      posix_spawnattr_setsigdefault(&attr, &all) == 0;
  pid_t pid = -1;
  *error = 0;
  if (ready) {
    char* const argv[] = {const_cast<char*>(kHelperName), const_cast<char*>(decoderName),
                          const_cast<char*>(parent.c_str()), nullptr};
    char* const envp[] = {nullptr};
    *error = posix_spawn(&pid, helper, &actions, &attr, argv, envp);
    if (*error != 0) pid = -1;
  }
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Started and known to PicloStopIsolated as one step: a stop either comes first and
// starts nothing, or finds the helper. -1 when nothing was started.
pid_t StartHelper(const char* helper, const char* decoderName, int pageFd, int blockFd, int* error) {
  std::lock_guard<std::mutex> lock(gRunningLock);
  *error = 0;
  if (StopRequested()) return -1;
  const pid_t pid = SpawnHelper(helper, decoderName, pageFd, blockFd, error);
  if (pid > 0) gRunning.push_back({pid, tStop});
  return pid;
}

// The pixel bytes of an answer with this header.
size_t AnswerBytes(const SPicloBlockHeader& h) {
  return size_t{CPicloImage::PitchFor(static_cast<uint32_t>(h.width), h.bitCount)} * static_cast<uint32_t>(h.height);
}

// The header copied out once (whatever might still write the block cannot change it
// after the checks) and checked against the image's own limits and the pixel bytes the
// block can hold.
bool ValidHeader(const SPicloBlockHeader& h, size_t pixelBytes) {
  if (h.result == 0 || h.width <= 0 || h.height <= 0) return false;
  switch (h.bitCount) {
    case 1:
    case 4:
    case 8:
      if (h.colors > (1u << h.bitCount)) return false;
      break;
    case 16:
    case 24:
    case 32:
      if (h.colors != 0) return false;
      break;
    default:
      return false;
  }
  if (!CPicloImage::FitsLimits(static_cast<uint32_t>(h.width), static_cast<uint32_t>(h.height), h.bitCount))
    return false;
  const uint64_t bytes = AnswerBytes(h);
  return bytes > 0 && bytes <= pixelBytes;
}

// The block's header, when the block is still the size it was made (sealed, it cannot
// be anything else) and the header holds together within pixelBytes.
bool ReadHeader(int blockFd, size_t blockBytes, size_t pixelBytes, SPicloBlockHeader* header) {
  struct stat st;
  return fstat(blockFd, &st) == 0 && static_cast<uint64_t>(st.st_size) == blockBytes &&
         pread(blockFd, header, sizeof *header, 0) == static_cast<ssize_t>(sizeof *header) &&
         ValidHeader(*header, pixelBytes);
}

// The block a picture that did not fit needs, as its header tells it; 0 when the header
// does not hold together or asks for no more than the block had.
size_t LargerBlockBytes(int blockFd, size_t blockBytes) {
  SPicloBlockHeader header;
  if (!ReadHeader(blockFd, blockBytes, kPicloMaxImageBytes, &header)) return 0;
  const size_t bytes = kPicloBlockPixelOffset + AnswerBytes(header);
  return bytes > blockBytes ? bytes : 0;
}

// The helper's answer into image, the block's pages released as they are copied. Only
// what the answer fills is mapped: the rest of the block takes no address space here.
// When the picture cannot be held within the user's address-space limit, *why says so.
int TakeAnswer(int blockFd, size_t blockBytes, CPicloImage* image, PicloIsolatedFailure* why) {
  SPicloBlockHeader header;
  if (!ReadHeader(blockFd, blockBytes, blockBytes - kPicloBlockPixelOffset, &header)) return 0;
  const size_t mappedBytes = kPicloBlockPixelOffset + AnswerBytes(header);
  errno = 0;
  void* mapped = mmap(nullptr, mappedBytes, PROT_READ, MAP_SHARED, blockFd, 0);
  bool created = false;
  if (mapped != MAP_FAILED) {
    try {
      created = image->Create(static_cast<uint32_t>(header.width), static_cast<uint32_t>(header.height),
                              static_cast<uint16_t>(header.bitCount), header.colors,
                              header.colors ? header.table : nullptr);
    } catch (const std::bad_alloc&) {
      errno = ENOMEM;
    }
  }
  if (!created) {
    TellIfBeyondUsersSpace(errno == ENOMEM, why);
    if (mapped != MAP_FAILED) munmap(mapped, mappedBytes);
    return 0;
  }
  const auto* block = static_cast<const uint8_t*>(mapped);
  const size_t bytes = size_t{image->nPitch} * static_cast<uint32_t>(image->nHeight);
  for (size_t done = 0; done < bytes; done += kPicloBlockChunkBytes) {
    const size_t n = std::min(kPicloBlockChunkBytes, bytes - done);
    std::memcpy(image->pBits + done, block + kPicloBlockPixelOffset + done, n);
    fallocate(blockFd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE,
              static_cast<off_t>(kPicloBlockPixelOffset + done), static_cast<off_t>(n));
  }
  munmap(mapped, mappedBytes);
  return header.result;
}

const char* DecoderName(PicloIsolatedDecoder decoder) {
  switch (decoder) {
    case PicloIsolatedDecoder::kJpegXR:
      return "jpegxr";
    case PicloIsolatedDecoder::kDng:
      return "dng";
  }
  return "";
}

// One run of the helper over the page with a block of blockBytes; *why says why it
// failed. A picture that did not fit the block asks in *largerBlock for the block it
// needs.
int RunHelper(const char* helper, const char* decoderName, int seconds, int pageFd, size_t blockBytes,
              CPicloImage* image, PicloIsolatedFailure* why, size_t* largerBlock) {
  *largerBlock = 0;
  bool overFileSize = false;
  Fd block(BlockFile(blockBytes, &overFileSize));
  if (block.fd < 0) {
    TellIfBeyondUsersFileSize(overFileSize, why);
    return 0;
  }
  int error = 0;
  const pid_t pid = StartHelper(helper, decoderName, pageFd, block.fd, &error);
  if (pid <= 0) {
    if (CannotRun(error)) *why = PicloIsolatedFailure::kHelperUnavailable;
    TellIfBeyondUsersSpace(error == ENOMEM, why);
    return 0;
  }
  const SHelperEnd end = WaitForHelper(pid, seconds);
  if (end.status == kLoaderFailedStatus) *why = PicloIsolatedFailure::kHelperUnavailable;
  if (end.status == kPicloHelperBeyondLimitsStatus || (end.overCpu && CpuCutByUser()))
    *why = PicloIsolatedFailure::kBeyondUserLimits;
  if (end.status == kPicloHelperBlockTooSmallStatus) *largerBlock = LargerBlockBytes(block.fd, blockBytes);
  if (end.status != 0 || StopRequested()) return 0;
  return TakeAnswer(block.fd, blockBytes, image, why);
}

// The decode; *why says why it failed. format is what the page is probed as for the
// size of its picture.
int DecodeIsolated(const char* helper, const char* decoderName, int format, int seconds, CPicloImage* image,
                   IPicloIO* io, PicloIsolatedFailure* why) {
  image->Destroy();
  *why = PicloIsolatedFailure::kPage;
  if (helper == nullptr || *helper == '\0') {
    *why = PicloIsolatedFailure::kHelperUnavailable;
    return 0;
  }
  if (StopRequested()) return 0;
  size_t blockBytes = BlockBytesFor(io, format);
  bool outOfMemory = false, overFileSize = false;
  Fd page(PageFile(io, &outOfMemory, &overFileSize));
  if (page.fd < 0) {
    TellIfBeyondUsersSpace(outOfMemory, why);
    TellIfBeyondUsersFileSize(overFileSize, why);
    return 0;
  }
  // A picture larger than its header tells is decoded once more, in a block of its size.
  int result = 0;
  for (int run = 0; run < 2 && result == 0; ++run) {
    size_t largerBlock = 0;
    result = RunHelper(helper, decoderName, seconds, page.fd, blockBytes, image, why, &largerBlock);
    if (largerBlock == 0) break;
    blockBytes = largerBlock;
  }
  if (result == 0) image->Destroy();
  if (result != 0) *why = PicloIsolatedFailure::kNone;
  return result;
}

}  // namespace

CPicloIsolateStop::CPicloIsolateStop(const std::atomic<bool>& stop) : outer_(tStop) { tStop = &stop; }

CPicloIsolateStop::~CPicloIsolateStop() { tStop = outer_; }

void PicloStopIsolated(std::atomic<bool>& stop) {
  stop.store(true);
  std::lock_guard<std::mutex> lock(gRunningLock);
  // Each helper leads a process group of its own, which goes with it.
  for (const SRunningHelper& r : gRunning)
    if (r.stop == &stop) kill(-r.pid, SIGKILL);
  for (const SRunningHelper& r : gRunning)
    if (r.stop == &stop) AwaitEnd(r.pid);
}

int PicloDecodeIsolatedBy(const char* helper, const char* decoderName, int seconds, CPicloImage* image,
                          IPicloIO* io, PicloIsolatedFailure* why) {
  PicloIsolatedFailure ignored;
  // The tests' pages are known by their first bytes alone.
  return DecodeIsolated(helper, decoderName, PicloDetectFormat(io, u""), seconds, image, io,
                        why != nullptr ? why : &ignored);
}

int PicloDecodeIsolated(CPicloImage* image, IPicloIO* io, PicloIsolatedDecoder decoder) {
  PicloIsolatedFailure why;
  const int format = decoder == PicloIsolatedDecoder::kJpegXR ? kPicloFormatJpegXR : kPicloFormatDng;
  const int result = DecodeIsolated(HelperPath().c_str(), DecoderName(decoder), format, kPicloIsolatedWaitSeconds,
                                    image, io, &why);
  if (why == PicloIsolatedFailure::kHelperUnavailable) throw SPicloHelperUnavailable();
  if (why == PicloIsolatedFailure::kBeyondUserLimits) throw SPicloBeyondUserLimits();
  return result;
}

// jxrlib reads past its buffers on damaged files (found by fuzzing), and LibRaw parses
// a great many camera formats in a great deal of code: both decode in the helper.
int PicloLoadJpegXR(CPicloImage* image, IPicloIO* io) {
  return PicloDecodeIsolated(image, io, PicloIsolatedDecoder::kJpegXR);
}

int PicloLoadDng(CPicloImage* image, IPicloIO* io) {
  return PicloDecodeIsolated(image, io, PicloIsolatedDecoder::kDng);
}
