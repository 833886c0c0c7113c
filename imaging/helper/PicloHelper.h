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

// The helper's side, after its argument has picked the decoder: maps the page from
// kPicloHelperPageFd, runs decode on it and answers in kPicloHelperBlockFd. The exit
// status for main: 0 when an answer (success or failure) was written.
int PicloServeDecode(PicloPageDecodeFn decode);
