#pragma once
// Running a decoder whose library cannot be trusted with hostile input (it may crash or
// hang on a damaged file) in a child process of its own. The child decodes into its
// copy of the image and hands the picture back through shared memory; a child that
// crashes, throws, is killed, or runs past the time limit is a failed decode, and the
// parent goes on unharmed.
//
// The decoder runs after fork() in the child: it may use the library, malloc and
// stdio (glibc keeps them usable after fork), but nothing that waits on another thread
// of the parent. The stream is the child's copy; a file stream shares its file offset
// with the parent, which reads nothing further after a decode.

class CPicloImage;
class IPicloIO;

using PicloDecodeFn = int (*)(CPicloImage* image, IPicloIO* io);

// A decode that takes longer than this is stopped and fails.
inline constexpr int kPicloIsolatedDecodeSeconds = 60;

// decode(image, io) in a child process; its result, with the picture copied into
// image when it succeeded. The image is emptied first, and stays empty on failure.
int PicloDecodeIsolated(CPicloImage* image, IPicloIO* io, PicloDecodeFn decode);
