// resize_ppm <in.ppm> <out.ppm> <width> <height> <interpolation>
// Resizes the whole image with ResizeRgb8 (factors = new size / old size, as the image
// library passes them) and writes the result; prints the status and exits 1 unless Ok.
// Samples are resampled independently, so the PPM's R, G, B order does not matter.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "resample/core/Resample.h"

namespace {

bool ReadToken(FILE* f, std::string* token) {
  token->clear();
  int c = std::fgetc(f);
  while (c != EOF) {
    if (c == '#') {
      while (c != EOF && c != '\n') c = std::fgetc(f);
    } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      if (!token->empty()) return true;
    } else {
      token->push_back(static_cast<char>(c));
    }
    c = std::fgetc(f);
  }
  return !token->empty();
}

bool ReadPpm(const char* path, int32_t* w, int32_t* h, std::vector<uint8_t>* pixels) {
  FILE* f = std::fopen(path, "rb");
  if (f == nullptr) return false;
  std::string magic, sw, sh, smax;
  bool ok = ReadToken(f, &magic) && magic == "P6" && ReadToken(f, &sw) && ReadToken(f, &sh) &&
            ReadToken(f, &smax) && smax == "255";
  if (ok) {
    *w = std::atoi(sw.c_str());
    *h = std::atoi(sh.c_str());
    ok = *w > 0 && *h > 0 && *w <= 65535 && *h <= 65535;
  }
  if (ok) {
    pixels->resize(static_cast<size_t>(*w) * *h * 3);
    ok = std::fread(pixels->data(), 1, pixels->size(), f) == pixels->size();
  }
  std::fclose(f);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: %s in.ppm out.ppm width height interpolation\n", argv[0]);
    return 2;
  }
  int32_t w = 0, h = 0;
  std::vector<uint8_t> src;
  if (!ReadPpm(argv[1], &w, &h, &src)) {
    std::fprintf(stderr, "cannot read %s as a binary 8-bit PPM\n", argv[1]);
    return 2;
  }
  const int32_t ow = std::atoi(argv[3]), oh = std::atoi(argv[4]);
  const int32_t interpolation = std::atoi(argv[5]);
  if (ow <= 0 || oh <= 0 || ow > 65535 || oh > 65535) {
    std::fprintf(stderr, "bad destination size\n");
    return 2;
  }
  std::vector<uint8_t> dst(static_cast<size_t>(ow) * oh * 3, 0);
  const tomelet::ResampleStatus status = tomelet::ResizeRgb8(
      src.data(), {w, h}, w * 3, {0, 0, w, h}, dst.data(), ow * 3, {ow, oh},
      static_cast<double>(ow) / w, static_cast<double>(oh) / h, interpolation);
  std::printf("%d\n", static_cast<int>(status));
  if (status != tomelet::ResampleStatus::Ok) return 1;
  FILE* f = std::fopen(argv[2], "wb");
  if (f == nullptr) return 2;
  std::fprintf(f, "P6\n%d %d\n255\n", ow, oh);
  const bool written = std::fwrite(dst.data(), 1, dst.size(), f) == dst.size();
  return std::fclose(f) == 0 && written ? 0 : 2;
}
