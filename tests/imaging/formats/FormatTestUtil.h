#pragma once
// Helpers for the format decoder tests: decoding files and byte strings, flattening any
// decoded depth to B, G, R for comparison, and pictures that survive paletted formats.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "imaging/PicloIO.h"
#include "imaging/PicloImage.h"

namespace tomelet::test {

// Decodes a file through the loader (format found from its bytes and name).
int DecodeFile(const std::filesystem::path& path, CPicloImage* image);
// Decodes bytes in memory; path only matters for telling DNG from TIFF.
int DecodeBytes(const std::vector<uint8_t>& bytes, CPicloImage* image, std::u16string_view path = u"");

// Decodes bytes in memory with one decoder, past the loader's recognition (which
// would turn away files shorter than 26 bytes before the decoder sees them).
using DecoderFn = int (*)(CPicloImage*, IPicloIO*);
int DecodeWith(DecoderFn decoder, const std::vector<uint8_t>& bytes, CPicloImage* image);

// Peak memory (KiB) that work adds, run in a forked child so that nothing the test
// process did before counts; work's result goes to *result. -1 when the child cannot
// report.
long PeakGrowthKiB(const std::function<long()>& work, long* result);

// A 24-bit copy of any decoded image: colour tables looked up, alpha dropped.
void ToBgr24(const CPicloImage& in, CPicloImage* out);

// Pictures for fixtures: at most 216 colours (so paletted formats keep them exactly),
// grey levels only, or black and white only.
void MakePalettePicture(CPicloImage* image, uint32_t width, uint32_t height);
void MakeGreyPicture(CPicloImage* image, uint32_t width, uint32_t height);
void MakeBilevelPicture(CPicloImage* image, uint32_t width, uint32_t height);

// Runs ImageMagick's convert with the arguments; false when it fails.
bool Convert(const std::vector<std::string>& args);

// Byte-string building for hand-made files.
void PutLE16(std::vector<uint8_t>& out, uint32_t v);
void PutLE32(std::vector<uint8_t>& out, uint32_t v);
void PutBE16(std::vector<uint8_t>& out, uint32_t v);
void PutBE32(std::vector<uint8_t>& out, uint32_t v);

// The B, G, R (and alpha for 32 bits) bytes of pixel (x, y).
std::vector<uint8_t> PixelAt(const CPicloImage& image, uint32_t x, uint32_t y);

}  // namespace tomelet::test
