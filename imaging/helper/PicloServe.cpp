// The decode helper's side of imaging/PicloIsolate.h.

#include <linux/capability.h>
#include <linux/futex.h>
#include <seccomp.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "imaging/PicloImage.h"
#include "imaging/PicloIsolate.h"
#include "imaging/PicloIsolateBlock.h"
#include "imaging/helper/PicloHelper.h"

#ifdef TOMELET_ADDRESS_SANITIZER
#include <sanitizer/common_interface_defs.h>
#endif

namespace {

// A crash leaves no core file (it would hold the page and the answer block, in the
// folder the user started the program from), and the helper holds no folder.
bool NoCoreFiles() {
  const rlimit none{0, 0};
  return prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0 && setrlimit(RLIMIT_CORE, &none) == 0 && chdir("/") == 0;
}

// Ours or, where the user's hard limit is lower, that: asking for more would fail.
rlim_t WithinHard(rlim_t wanted, rlim_t hard) { return hard == RLIM_INFINITY ? wanted : std::min(wanted, hard); }

// The address space a decode may take, and the CPU time the parent would wait for.
// True in *spaceCut when the user's hard limit left less address space than asked for.
bool Limit(uint64_t pageBytes, uint64_t blockBytes, uint64_t workingBytes, bool* spaceCut) {
  *spaceCut = false;
  rlimit cpu{};
  if (getrlimit(RLIMIT_CPU, &cpu) != 0) return false;
  const rlim_t seconds = static_cast<rlim_t>(kPicloIsolatedDecodeSeconds);
  const rlim_t hardSeconds = WithinHard(seconds + 1, cpu.rlim_max);
  // The soft limit's SIGXCPU comes first, which tells the parent why the helper ended.
  cpu = {std::min(seconds, hardSeconds > 1 ? hardSeconds - 1 : hardSeconds), hardSeconds};
  if (setrlimit(RLIMIT_CPU, &cpu) != 0) return false;
#ifndef TOMELET_ADDRESS_SANITIZER
  // (The sanitizer's shadow memory reserves terabytes: no limit there.)
  // Code, libraries, stack and the allocator's own reserves, beside what a decode holds.
  constexpr uint64_t kRuntimeBytes = uint64_t{256} << 20;
  rlimit space{};
  if (getrlimit(RLIMIT_AS, &space) != 0) return false;
  const rlim_t wanted = static_cast<rlim_t>(pageBytes + blockBytes + workingBytes + kRuntimeBytes);
  const rlim_t bytes = WithinHard(wanted, space.rlim_max);
  *spaceCut = bytes < wanted;
  space = {bytes, bytes};
  if (setrlimit(RLIMIT_AS, &space) != 0) return false;
#else
  (void)pageBytes, (void)blockBytes, (void)workingBytes;
#endif
  return true;
}

// Set once the user's hard limit has cut the helper's address space.
bool gSpaceCut = false;

// Inside the box only memory calls can fail: ENOMEM means the address space ran out,
// and under a cut limit that is the user's limit, not the page.
bool RanOutOfUsersSpace() { return gSpaceCut && errno == ENOMEM; }

constexpr int kFailedStatus = 1;

// abort's first call (unblocking its signal) is trapped by the box, from which the
// signal itself could not be sent: the helper ends here instead, telling why. An
// allocation that fails where its exception cannot be caught (inside LibRaw's parallel
// regions) ends in the runtime's terminate, which aborts.
void EndOnAbort(int) { _exit(RanOutOfUsersSpace() ? kPicloHelperBeyondLimitsStatus : kFailedStatus); }

// Libraries that give up by exit (libjpeg's default error handler inside LibRaw, the
// OpenMP runtime's fatal errors) do so on a failed allocation too.
void EndOnExit() {
  if (RanOutOfUsersSpace()) _exit(kPicloHelperBeyondLimitsStatus);
}

// Both ways of giving up, caught before the box loads.
bool CatchGivingUp() {
  struct sigaction act {};
  act.sa_handler = EndOnAbort;
  return sigaction(SIGSYS, &act, nullptr) == 0 && std::atexit(EndOnExit) == 0;
}

// A helper started with capabilities (by root) gives up every one, for good: nothing
// it runs needs them.
bool DropCapabilities() {
  prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
  // Only a holder of CAP_SETPCAP may empty the bounding set; without it there is none
  // to gain back anyway.
  for (int cap = 0;; ++cap) {
    const int held = prctl(PR_CAPBSET_READ, cap, 0, 0, 0);
    if (held < 0) break;  // past the last capability the kernel knows
    if (held == 1) prctl(PR_CAPBSET_DROP, cap, 0, 0, 0);
  }
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct none[_LINUX_CAPABILITY_U32S_3] = {};
  if (syscall(SYS_capset, &header, none) != 0) return false;
  __user_cap_data_struct held[_LINUX_CAPABILITY_U32S_3] = {};
  if (syscall(SYS_capget, &header, held) != 0) return false;
  for (const __user_cap_data_struct& set : held)
    if (set.effective != 0 || set.permitted != 0 || set.inheritable != 0) return false;
  return true;
}

// The C library reads the time zone from a file the first time a time is converted
// (LibRaw converts a DNG's dates), and looks at that file again on each conversion
// unless the zone is named: it is named and read here, while files may still be read.
// The picture does not depend on it.
void SettleTimeZone() {
  setenv("TZ", "UTC0", 1);
  tzset();
}

// From here on the helper may only compute in memory it has or asks for, and end: any
// other call kills it. The page and the block are mapped and their descriptors closed
// before this, so reading and writing them needs no call at all.
bool Confine() {
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return false;
  scmp_filter_ctx filter = seccomp_init(SCMP_ACT_KILL_PROCESS);
  if (filter == nullptr) return false;
  // The allocator's memory for the decoders: the heap, and large blocks mapped on their
  // own, never executable; realloc moves a large block with mremap, never onto a place
  // it names.
  bool ok = seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(brk), 0) == 0 &&
            seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(mmap), 1, SCMP_A2(SCMP_CMP_MASKED_EQ, PROT_EXEC, 0)) == 0 &&
            seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(mremap), 1,
                             SCMP_A3(SCMP_CMP_MASKED_EQ, MREMAP_FIXED | MREMAP_DONTUNMAP, 0)) == 0 &&
            seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(munmap), 0) == 0 &&
            // Pixels handed over are given back, as the allocator gives back freed pages
            // (MADV_DONTNEED); a picture's own mapping asks for huge pages. No other
            // advice.
            seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(madvise), 1, SCMP_A2(SCMP_CMP_EQ, MADV_DONTNEED, 0)) == 0 &&
            seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(madvise), 1, SCMP_A2(SCMP_CMP_EQ, MADV_HUGEPAGE, 0)) == 0 &&
            // LibRaw's OpenMP regions, run on this one thread, end at a barrier that wakes
            // the rest of the team, of which there is none: waking only, never waiting.
            seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(futex), 1,
                             scmp_arg_cmp{1, SCMP_CMP_EQ, FUTEX_WAKE | FUTEX_PRIVATE_FLAG, 0}) == 0 &&
            seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(exit_group), 0) == 0;
#ifndef TOMELET_ADDRESS_SANITIZER
  // The libraries' warnings (libjpeg's on a damaged JPEG that it still decodes, LibRaw's
  // on damaged data) and the runtime's messages go to standard error, which is
  // /dev/null here; the box can neither open, duplicate nor close a descriptor, so
  // that is where they stay. Only there: no other descriptor is open.
  ok = ok && seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(write), 1, SCMP_A0(SCMP_CMP_EQ, STDERR_FILENO)) == 0;
  // abort's first call, trapped (EndOnAbort): the call itself is never made.
  ok = ok && seccomp_rule_add(filter, SCMP_ACT_TRAP, SCMP_SYS(rt_sigprocmask), 0) == 0;
#else
  // The sanitizer's runtime (test builds only) tells readable memory by writing it into
  // a pipe of its own, and looks at its signal stack; standard error is the parent's,
  // where its reports and the libraries' messages go.
  for (const int call : {SCMP_SYS(pipe2), SCMP_SYS(write), SCMP_SYS(close), SCMP_SYS(sigaltstack), SCMP_SYS(getpid)})
    ok = ok && seccomp_rule_add(filter, SCMP_ACT_ALLOW, call, 0) == 0;
  // Its reporter reads the memory map, which it has kept since it was told of the box:
  // the file is refused, not the helper killed.
  for (const int call : {SCMP_SYS(open), SCMP_SYS(openat)})
    ok = ok && seccomp_rule_add(filter, SCMP_ACT_ERRNO(EACCES), call, 0) == 0;
  // Its allocator keeps huge pages and core dumps off its own regions.
  for (const int advice : {MADV_NOHUGEPAGE, MADV_DONTDUMP})
    ok = ok && seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(madvise), 1, SCMP_A2(SCMP_CMP_EQ, static_cast<scmp_datum_t>(advice), 0)) == 0;
  // Its reporter asks whether standard error is a terminal.
  ok = ok && seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(ioctl), 1, SCMP_A1(SCMP_CMP_EQ, TCGETS, 0)) == 0;
#endif
  ok = ok && seccomp_load(filter) == 0;
  seccomp_release(filter);
  return ok;
}

// The picture's header; the result last, once everything else stands.
void TellPicture(const CPicloImage& image, int result, uint8_t* block) {
  auto* header = reinterpret_cast<SPicloBlockHeader*>(block);
  header->width = image.nWidth;
  header->height = image.nHeight;
  header->bitCount = image.nBitCount;
  header->colors = static_cast<uint32_t>(image.GetColorTable(header->table));
  header->result = result;
}

// The picture into the block piece by piece; each piece of the picture's own memory
// is given back once copied, so that the two are never whole together. A picture larger
// than the block is only told. Returns the helper's exit status.
int Answer(CPicloImage& image, int result, uint8_t* block, size_t blockBytes) {
  const size_t bytes = size_t{image.nPitch} * static_cast<uint32_t>(image.nHeight);
  if (bytes > blockBytes - kPicloBlockPixelOffset) {
    TellPicture(image, result, block);
    return kPicloHelperBlockTooSmallStatus;
  }
  const long pageSize = sysconf(_SC_PAGESIZE);
  const uintptr_t page = pageSize > 0 ? static_cast<uintptr_t>(pageSize) : 4096;
  for (size_t done = 0; done < bytes; done += kPicloBlockChunkBytes) {
    const size_t n = std::min(kPicloBlockChunkBytes, bytes - done);
    std::memcpy(block + kPicloBlockPixelOffset + done, image.pBits + done, n);
    // Only whole pages inside what was copied.
    const uintptr_t from = (reinterpret_cast<uintptr_t>(image.pBits + done) + page - 1) & ~(page - 1);
    const uintptr_t to = reinterpret_cast<uintptr_t>(image.pBits + done + n) & ~(page - 1);
    if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
  }
  TellPicture(image, result, block);
  return 0;
}

}  // namespace

int PicloServeDecode(PicloPageDecodeFn decode, uint64_t workingBytes, const char* parentArg) {
  if (!NoCoreFiles() || !DropCapabilities()) return kFailedStatus;
  // Gone with the parent: nobody would read the answer. A parent that died before the
  // signal was asked for is told by its id: the helper has a new parent then.
  char* end = nullptr;
  const long parent = parentArg != nullptr ? std::strtol(parentArg, &end, 10) : 0;
  if (parent <= 0 || end == parentArg || *end != '\0') return kFailedStatus;
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != static_cast<pid_t>(parent)) return kFailedStatus;

  // The page is read where it lies, in the memory file.
  struct stat st, blockSt;
  if (fstat(kPicloHelperPageFd, &st) != 0 || st.st_size <= 0 || st.st_size > INT32_MAX) return kFailedStatus;
  // The block is as large as the parent made it for this page, at most the largest.
  if (fstat(kPicloHelperBlockFd, &blockSt) != 0 || blockSt.st_size <= static_cast<off_t>(kPicloBlockPixelOffset) ||
      static_cast<uint64_t>(blockSt.st_size) > kPicloBlockBytes)
    return kFailedStatus;
  const size_t pageBytes = static_cast<size_t>(st.st_size), blockBytes = static_cast<size_t>(blockSt.st_size);
  void* page = mmap(nullptr, pageBytes, PROT_READ, MAP_PRIVATE, kPicloHelperPageFd, 0);
  close(kPicloHelperPageFd);
  void* block = page == MAP_FAILED
                    ? MAP_FAILED
                    : mmap(nullptr, blockBytes, PROT_READ | PROT_WRITE, MAP_SHARED, kPicloHelperBlockFd, 0);
  close(kPicloHelperBlockFd);
  // No limit of the helper's own is set yet: only the user's can leave too little room.
  if (block == MAP_FAILED) return errno == ENOMEM ? kPicloHelperBeyondLimitsStatus : kFailedStatus;
  SettleTimeZone();
  if (!CatchGivingUp()) return kFailedStatus;
#ifdef TOMELET_ADDRESS_SANITIZER
  // The sanitizer reads what its reports need (the memory map) while it still may.
  __sanitizer_sandbox_on_notify(nullptr);
#endif
  // Nothing is decoded outside the box.
  if (!Limit(pageBytes, blockBytes, workingBytes, &gSpaceCut) || !Confine()) return kFailedStatus;

  CPicloImage image;
  int result = 0;
  errno = 0;
  try {
    result = decode(&image, {static_cast<const uint8_t*>(page), pageBytes});
  } catch (...) {
    result = 0;
  }
  if (result == 0 && RanOutOfUsersSpace()) return kPicloHelperBeyondLimitsStatus;
  if (result != 0 && !image.IsEmpty()) return Answer(image, result, static_cast<uint8_t*>(block), blockBytes);
  return 0;
}
