/*
 * Helpers for the decoder tests: running the loader on a file or on bytes in memory, or one
 * decoder straight on the bytes, and measuring the peak memory a piece of work adds by running it
 * in a forked child that reports back through a pipe. Decoded images are flattened to 24-bit B, G,
 * R for comparison. Fixture pictures are painted in B, G, R byte order. The file also runs convert
 * and appends little- and big-endian integers to byte strings.
 */
#include "tests/imaging/formats/FormatTestUtil.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "imaging/PicloIO.h"
#include "imaging/PicloLoad.h"
#include "platform/File.h"
#include "tests/imaging/ImagingTestUtil.h"

namespace tomelet::test {

int DecodeFile(const std::filesystem::path& path, CPicloImage* image) {
  FileHandle file = FileHandle::Open(path, FileMode::Read);
  // A file that cannot be opened returns 0, the same as a failed decode.
  if (!file.IsOpen()) return 0;
  return PicloLoadImage(path, image, file);
}

int DecodeBytes(const std::vector<uint8_t>& bytes, CPicloImage* image, std::u16string_view path) {
  CPicloMemoryIO io(bytes.data(), bytes.size());
  return PicloLoadFromIO(&io, image, path);
}

int DecodeWith(DecoderFn decoder, const std::vector<uint8_t>& bytes, CPicloImage* image) {
  CPicloMemoryIO io(bytes.data(), bytes.size());
  return decoder(image, &io);
}

// The child samples ru_maxrss before and after work; since that is a high-water mark, the
// difference is only what work pushed beyond the child's peak at fork. The child sends {work's
// result, growth} as two longs and leaves by _exit, so the test process's exit handlers do not run
// in it.
long PeakGrowthKiB(const std::function<long()>& work, long* result) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    long report[2] = {work(), 0};
    getrusage(RUSAGE_SELF, &after);
    report[1] = after.ru_maxrss - before.ru_maxrss;
    _exit(write(fds[1], report, sizeof report) == sizeof report ? 0 : 1);
  }
  close(fds[1]);
  // These defaults mean a failed fork, or a child that dies before writing both longs, gives
  // *result = 0 and a return of -1.
  long report[2] = {0, -1};
  const bool got = child > 0 && read(fds[0], report, sizeof report) == sizeof report;
  close(fds[0]);
  // Reaps the child whether or not its report arrived.
  if (child > 0) waitpid(child, nullptr, 0);
  *result = report[0];
  return got ? report[1] : -1;
}

void ToBgr24(const CPicloImage& in, CPicloImage* out) {
  // Destroyed first, so an empty input leaves out empty.
  out->Destroy();
  if (in.IsEmpty()) return;
  const auto width = static_cast<uint32_t>(in.nWidth), height = static_cast<uint32_t>(in.nHeight);
  out->Create(width, height, 24, 0, nullptr);
  PicloRgbQuad table[256] = {};
  in.GetColorTable(table);
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* src = in.GetPixelAddress(0, y);
    uint8_t* dst = out->GetPixelAddress(0, y);
    for (uint32_t x = 0; x < width; ++x, dst += 3) {
      // 24- and 32-bit pixels copy their first three bytes; the fourth (alpha) is dropped.
      if (in.nBitCount >= 24) {
        const uint8_t* p = src + x * in.nBytesPerPixel;
        dst[0] = p[0], dst[1] = p[1], dst[2] = p[2];
        continue;
      }
      // Packed depths are read high bits first: at 4 bits, x = 0 takes the high nibble (shift 4)
      // and x = 1 the low one; at 1 bit, x = 0 takes bit 7.
      unsigned index = 0;
      if (in.nBitCount == 8) index = src[x];
      else if (in.nBitCount == 4) index = (src[x / 2] >> (x % 2 ? 0 : 4)) & 0x0F;
      else if (in.nBitCount == 1) index = (src[x / 8] >> (7 - x % 8)) & 1;
      dst[0] = table[index].rgbBlue, dst[1] = table[index].rgbGreen, dst[2] = table[index].rgbRed;
    }
  }
}

void MakePalettePicture(CPicloImage* image, uint32_t width, uint32_t height) {
  image->Create(width, height, 24, 0, nullptr);
  for (uint32_t y = 0; y < height; ++y) {
    uint8_t* row = image->GetPixelAddress(0, y);
    for (uint32_t x = 0; x < width; ++x) {
      // c stays in 0..215; its three base-6 digits, each times 51, give the three bytes. Example:
      // x = 1, y = 1 gives c = 7 + 13 + 1 = 21, so the bytes are 153, 153, 0.
      uint32_t c = (x * 7 + y * 13 + (x * y) % 5) % 216;
      row[x * 3 + 0] = static_cast<uint8_t>(c % 6 * 51);
      row[x * 3 + 1] = static_cast<uint8_t>(c / 6 % 6 * 51);
      row[x * 3 + 2] = static_cast<uint8_t>(c / 36 * 51);
    }
  }
}

void MakeGreyPicture(CPicloImage* image, uint32_t width, uint32_t height) {
  image->Create(width, height, 24, 0, nullptr);
  for (uint32_t y = 0; y < height; ++y) {
    uint8_t* row = image->GetPixelAddress(0, y);
    for (uint32_t x = 0; x < width; ++x) {
      // A ramp across the row, shifted 37 per row and wrapped at 256; width 3 gives 0, 127, 255 on
      // row 0. Width 1 divides by 1 rather than 0.
      auto v = static_cast<uint8_t>((x * 255 / (width > 1 ? width - 1 : 1) + y * 37) % 256);
      row[x * 3 + 0] = row[x * 3 + 1] = row[x * 3 + 2] = v;
    }
  }
}

void MakeBilevelPicture(CPicloImage* image, uint32_t width, uint32_t height) {
  image->Create(width, height, 24, 0, nullptr);
  for (uint32_t y = 0; y < height; ++y) {
    uint8_t* row = image->GetPixelAddress(0, y);
    for (uint32_t x = 0; x < width; ++x) {
      // A white column band of 3 pixels in every 3, moving one band every 2 rows, plus the
      // diagonal x == y.
      uint8_t v = ((x / 3 + y / 2) % 3 == 0 || x == y) ? 255 : 0;
      row[x * 3 + 0] = row[x * 3 + 1] = row[x * 3 + 2] = v;
    }
  }
}

bool Convert(const std::vector<std::string>& args) {
  // The tool's name comes first, as argv[0].
  std::vector<std::string> argv{"convert"};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunTool(argv);
}

void PutLE16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
// Low 16 bits first; PutBE32 writes the high half first.
void PutLE32(std::vector<uint8_t>& out, uint32_t v) {
  PutLE16(out, v & 0xFFFF);
  PutLE16(out, v >> 16);
}
void PutBE16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}
void PutBE32(std::vector<uint8_t>& out, uint32_t v) {
  PutBE16(out, v >> 16);
  PutBE16(out, v & 0xFFFF);
}

std::vector<uint8_t> PixelAt(const CPicloImage& image, uint32_t x, uint32_t y) {
  const uint8_t* p = image.GetPixelAddress(x, y);
  // Null addresses and depths below 24 bits give an empty vector; a 32-bit pixel gives four bytes.
  if (p == nullptr || image.nBitCount < 24) return {};
  return std::vector<uint8_t>(p, p + image.nBytesPerPixel);
}

}  // namespace tomelet::test
