#pragma once
// Running a decoder whose library cannot be trusted with hostile input (it may crash or
// hang on a damaged file) in a child process of its own. The child decodes into its
// copy of the image and hands the picture back through shared memory; a child that
// crashes, throws, is killed, or runs past the time limit is a failed decode, and the
// parent goes on unharmed.
//
// The decoder runs after fork() in the child, which has only the forking thread. Other
// threads of the parent (the dialog, other pages decoding, encoding, resizing) may hold
// locks at that moment, so the child touches only what cannot be held or is reset in
// it: its own copy of the stream and the image; the allocator and the dynamic loader,
// whose locks glibc takes around fork and resets in the child; the decoder's library
// (jxrlib, LibRaw), which only the child ever runs, so that its state (LibRaw's OpenMP
// pool included) never exists in the parent; and stdout and stderr at the descriptor
// level only. It never writes through stdio, takes no lock of ours, and leaves by
// _exit. A file stream shares its file offset with the parent, whose thread reads
// nothing further from that file until the child has ended; other threads read files
// of their own.

class CPicloImage;
class IPicloIO;

using PicloDecodeFn = int (*)(CPicloImage* image, IPicloIO* io);

// A decode that takes longer than this is stopped and fails.
inline constexpr int kPicloIsolatedDecodeSeconds = 60;

// decode(image, io) in a child process; its result, with the picture copied into
// image when it succeeded. The image is emptied first, and stays empty on failure.
int PicloDecodeIsolated(CPicloImage* image, IPicloIO* io, PicloDecodeFn decode);
