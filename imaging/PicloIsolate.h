#pragma once
// Running a decoder whose library cannot be trusted with hostile input (it may crash,
// hang or be steered by a damaged file) in a helper program of its own, tomelet-decode
// (imaging/helper/), which boxes itself in before it decodes. A crash, an abnormal end,
// a forbidden call, a run past the time limit or an answer that does not hold together
// is a failed decode, and the parent goes on unharmed.
//
// The helper lies in the install prefix's libexec folder (bin/../libexec/tomelet), looked
// up from the running program's own place; the build tree lays the two out the same way.
//
// The helper is started with posix_spawn, not forked: a forked child of this
// multi-threaded process would begin with whatever locks its other threads (the
// dialog, other pages decoding, encoding, resizing) held at that moment, in the
// allocator, stdio or a library. A spawned program has none of them: nothing of the
// parent's memory or threads reaches it. It gets a fixed argument list (the decoder and
// the parent's id), an empty environment, /dev/null as its standard streams (sanitizer
// builds keep standard error for their reports), and two descriptors besides, both
// memory files: the page's bytes (fd 3) and the block it answers in (fd 4, sealed at
// its full size). Every other descriptor is closed in it. The helper and whatever it
// might start form one process group, killed as a whole before the helper is reaped.
//
// The answer is read as untrusted: the header is copied out once and checked (result,
// size, depth, colour count, bytes within the pixel cap and the block's real size)
// before any pixel is taken, and only its header and pixels are mapped. Both sides hand
// the picture over in chunks and release what they have copied, so the helper's
// picture, the block and the result are never whole at the same time.

#include <atomic>
#include <cstdint>

class CPicloImage;
class IPicloIO;

// The decoders the helper runs (imaging/helper/PicloHelper.h), by the name its command
// line gives.
enum class PicloIsolatedDecoder { kJpegXR, kDng };

// A decode that takes more CPU time than this is stopped and fails: the bound for a
// hostile page that spins (a helper can do nothing but compute). The largest legal page
// (a DNG at the picture cap) takes about a minute of one core.
inline constexpr int kPicloIsolatedDecodeSeconds = 600;
// How long the parent waits for a helper at most: on a loaded machine the largest
// legal page took three times its CPU time to end (bench/bench_imaging_helper.cpp).
// A job's stop ends a helper at once whatever the limits.
inline constexpr int kPicloIsolatedWaitSeconds = 3 * kPicloIsolatedDecodeSeconds;

// While one lives, the decodes that its thread runs in the helper end, failed, when
// stop becomes true: the helper's process group is killed without waiting out the time
// limit. PicloStopIsolated ends them at once; a stop only set is seen within a few
// hundredths of a second.
class CPicloIsolateStop {
 public:
  explicit CPicloIsolateStop(const std::atomic<bool>& stop);
  ~CPicloIsolateStop();
  CPicloIsolateStop(const CPicloIsolateStop&) = delete;
  CPicloIsolateStop& operator=(const CPicloIsolateStop&) = delete;

 private:
  const std::atomic<bool>* outer_;
};

// Sets stop and ends every helper run under a CPicloIsolateStop of it: each has ended
// (killed, with whatever it started) when this returns, and none starts after.
void PicloStopIsolated(std::atomic<bool>& stop);

// Thrown by PicloDecodeIsolated when the helper cannot be run at all (missing, not
// executable, or its own libraries missing): the page is not at fault. The loader
// turns it into an answer of its own (imaging/PicloLoad.h).
struct SPicloHelperUnavailable {};

// Thrown by PicloDecodeIsolated when the page could not be decoded within the resource
// limits the user set (ulimit's hard CPU time or address space below what the helper
// asks for, or a file-size limit below the page's memory files): the page is not known
// to be at fault either.
struct SPicloBeyondUserLimits {};

// The decoder run in the helper on the stream's bytes; its result, with the picture
// in image when it succeeded. The image is emptied first, and stays empty on failure.
int PicloDecodeIsolated(CPicloImage* image, IPicloIO* io, PicloIsolatedDecoder decoder);
