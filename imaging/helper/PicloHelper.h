#pragma once
// The decode helper's side of imaging/PicloIsolate.h: the decoders that only
// tomelet-decode runs, and the loop that serves one page. Linked into the helper (and
// the tests) only: the program itself never holds these libraries' decoders.

#include <cstdint>
#include <span>

class CPicloImage;

// A decoder over the page's bytes, with the contract of imaging/PicloDecoders.h.
// Called directly they decode in the calling process: the helper does, and the tests
// take them as the reference.
using PicloPageDecodeFn = int (*)(CPicloImage* image, std::span<const uint8_t> page);
int PicloDecodeJpegXRInProcess(CPicloImage* image, std::span<const uint8_t> page);
int PicloDecodeDngInProcess(CPicloImage* image, std::span<const uint8_t> page);

// What each decoder may hold at most beside the page and the answer block, from the
// limits it checks before it allocates (in pictures at the cap, kPicloMaxImageBytes).
// JPEG XR: the picture and the codec's rows and buffers, which it keeps within twice the
// cap. DNG: LibRaw's raw and four-sample working images (each kept within four caps),
// its rendered picture and ours.
inline constexpr uint64_t kPicloJpegXRWorkingCaps = 3;
inline constexpr uint64_t kPicloDngWorkingCaps = 10;

// The helper's side, after its first argument has picked the decoder; parentArg is its
// second, the parent's process id. It boxes itself in first: no core files, "/" as its
// folder, no capabilities, gone with its parent (and not started at all when its
// parent is gone already), the time zone settled, its address space within the page,
// the block and workingBytes, its CPU time within the time limit (each at most what
// the user's hard limits allow). Then it maps the page from kPicloHelperPageFd and the
// block from kPicloHelperBlockFd, closes both, and lets nothing but memory calls,
// writes to standard error (/dev/null) and its end through (a seccomp filter kills it
// on any other call) while decode runs and the answer is written. The exit status for
// main: 0 when an answer (success or failure) was written,
// kPicloHelperBlockTooSmallStatus when the picture did not fit the block (its size is
// told), kPicloHelperBeyondLimitsStatus when the page ran out of an address space the
// user's limit had cut, however the decoder ended (failed, thrown, terminated or
// exited).
int PicloServeDecode(PicloPageDecodeFn decode, uint64_t workingBytes, const char* parentArg);
