#pragma once
// What the JPEG XR writer (imaging/PicloJpegXR.cpp) and the decode helper's reader
// (imaging/helper/PicloJpegXRDecode.cpp) share over jxrlib's glue layer.

// jxrlib's headers define min and max as macros; the macros go.
#include <JXRGlue.h>
#undef min
#undef max

class IPicloIO;

// The codec's stream record over io, which stays the caller's: closing the stream
// frees the record (with the C heap, as the codec does) and nothing else.
ERR PicloCreateStream(WMPStream** stream, IPicloIO* io);

// An encoder's Release closes the stream it was given. The stream stays ours until the
// encoder holds it; an encoder that never got one is freed without a Release.
void PicloReleaseEncoder(PKImageEncode*& encoder, WMPStream*& stream);
