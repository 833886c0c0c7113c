// tomelet-decode: the helper program that runs the decoders of untrusted libraries
// for the program (imaging/PicloIsolate.h). Its arguments name the decoder and the
// parent's process id; the page and the answer block are the descriptors it finds open.

#include <unistd.h>

#include <cstring>

#include "imaging/PicloImage.h"
#include "imaging/helper/PicloHelper.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  PicloPageDecodeFn decode = nullptr;
  uint64_t caps = 0;
  if (std::strcmp(argv[1], "jpegxr") == 0)
    decode = PicloDecodeJpegXRInProcess, caps = kPicloJpegXRWorkingCaps;
  else if (std::strcmp(argv[1], "dng") == 0)
    decode = PicloDecodeDngInProcess, caps = kPicloDngWorkingCaps;
  else
    return 2;
  // No exit handlers or leak checks: what the libraries keep to the end is no failure.
  _exit(PicloServeDecode(decode, caps * kPicloMaxImageBytes, argv[2]));
}
