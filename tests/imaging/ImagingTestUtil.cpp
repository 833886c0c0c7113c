/*
 * Shared helpers for the imaging tests: a temporary folder removed with its contents, a way to run
 * an external program and wait for its exit status, whole-file byte reads and writes, and binary
 * PNM conversions. The PNM functions swap between the image's B, G, R byte order and the files' R,
 * G, B order. LoadFile and LoadBytes feed a file or a memory buffer to the loader.
 * MaxSampleDifference compares two images row by row while skipping padding, and MakeTestPicture
 * builds the same 24-bit picture for the same seed.
 */
#include "tests/imaging/ImagingTestUtil.h"

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "imaging/PicloIO.h"
#include "imaging/PicloLoad.h"
#include "platform/File.h"

// The current environment is passed on to the spawned program through this variable.
extern char** environ;

namespace tomelet::test {

ScratchDir::ScratchDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tomelet-imaging-XXXXXX").string();
  // mkdtemp rewrites the trailing XXXXXX in the buffer in place, which is why the writable
  // string's data() is passed.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ec);
}

bool RunTool(const std::vector<std::string>& argv, const std::filesystem::path& stdoutPath) {
  std::vector<char*> args;
  // The exec interface wants char*, not const char*; the strings stay alive in argv until the
  // spawn returns.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  std::string out = stdoutPath.empty() ? "/dev/null" : stdoutPath.string();
  // Descriptor 1 is opened in the child only, truncating any earlier output; an empty path sends
  // it to /dev/null.
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  // The actions are released before rc is checked, so both paths free them.
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  int status = 0;
  // A waitpid that fails, even on an interrupt, is reported as failure without a retry.
  if (waitpid(pid, &status, 0) != pid) return false;
  // A program ended by a signal fails as well as one exiting nonzero.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::vector<uint8_t> ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // istreambuf_iterator reads raw bytes without skipping white space; an unopenable file gives an
  // empty vector.
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

namespace {

// Next header number of a PNM file, skipping white space and comments.
bool PnmNumber(const std::vector<uint8_t>& d, size_t& pos, uint32_t& value) {
  // A '#' skips to the end of its line, so comments may sit between any two header numbers.
  while (pos < d.size() && (std::isspace(d[pos]) || d[pos] == '#')) {
    if (d[pos] == '#')
      while (pos < d.size() && d[pos] != '\n') ++pos;
    else
      ++pos;
  }
  // False when the header ends or a non-digit follows the white space.
  if (pos >= d.size() || !std::isdigit(d[pos])) return false;
  value = 0;
  while (pos < d.size() && std::isdigit(d[pos])) value = value * 10 + (d[pos++] - '0');
  return true;
}

}  // namespace

bool ReadPnm(const std::filesystem::path& path, CPicloImage* image) {
  std::vector<uint8_t> d = ReadBytes(path);
  if (d.size() < 2 || d[0] != 'P' || (d[1] != '5' && d[1] != '6')) return false;
  bool grey = d[1] == '5';
  size_t pos = 2;
  uint32_t w = 0, h = 0, maxval = 0;
  if (!PnmNumber(d, pos, w) || !PnmNumber(d, pos, h) || !PnmNumber(d, pos, maxval)) return false;
  // Only 8-bit samples are read; 16-bit files fail here.
  if (maxval != 255) return false;
  // The header ends with exactly one white-space byte, which may itself be a digit-like sample
  // byte after it, so only one is skipped.
  ++pos;  // the single white-space byte before the samples
  size_t channels = grey ? 1 : 3;
  // The sample count is computed in size_t, so a short file is refused before any pixel is read.
  if (d.size() < pos + size_t{w} * h * channels) return false;
  if (!image->Create(w, h, 24, 0, nullptr)) return false;
  for (uint32_t y = 0; y < h; ++y) {
    uint8_t* row = image->GetPixelAddress(0, y);
    for (uint32_t x = 0; x < w; ++x) {
      const uint8_t* s = d.data() + pos + (size_t{y} * w + x) * channels;
      // File order is R, G, B, so s[2] goes to byte 0; a grey sample is repeated into all three
      // bytes.
      row[x * 3 + 0] = grey ? s[0] : s[2];
      row[x * 3 + 1] = grey ? s[0] : s[1];
      row[x * 3 + 2] = s[0];
    }
  }
  return true;
}

bool WritePpm(const std::filesystem::path& path, const CPicloImage& image) {
  if (image.nBitCount != 24) return false;
  std::string header = "P6\n" + std::to_string(image.nWidth) + " " + std::to_string(image.nHeight) + "\n255\n";
  std::vector<uint8_t> out(header.begin(), header.end());
  for (int32_t y = 0; y < image.nHeight; ++y) {
    const uint8_t* row = image.GetPixelAddress(0, static_cast<uint32_t>(y));
    for (int32_t x = 0; x < image.nWidth; ++x) {
      // Bytes are written in reverse, turning B, G, R in memory into R, G, B in the file.
      out.push_back(row[x * 3 + 2]);
      out.push_back(row[x * 3 + 1]);
      out.push_back(row[x * 3 + 0]);
    }
  }
  WriteBytes(path, out);
  return true;
}

bool WritePam(const std::filesystem::path& path, const CPicloImage& image) {
  if (image.nBitCount != 32) return false;
  std::string header = "P7\nWIDTH " + std::to_string(image.nWidth) + "\nHEIGHT " + std::to_string(image.nHeight) +
                       "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
  std::vector<uint8_t> out(header.begin(), header.end());
  for (int32_t y = 0; y < image.nHeight; ++y) {
    const uint8_t* row = image.GetPixelAddress(0, static_cast<uint32_t>(y));
    for (int32_t x = 0; x < image.nWidth; ++x) {
      const uint8_t* p = row + x * 4;
      // Alpha, the fourth byte in memory, is written last as PAM's fourth channel.
      out.insert(out.end(), {p[2], p[1], p[0], p[3]});
    }
  }
  WriteBytes(path, out);
  return true;
}

bool WritePgm(const std::filesystem::path& path, const CPicloImage& image) {
  if (image.nBitCount != 24) return false;
  std::string header = "P5\n" + std::to_string(image.nWidth) + " " + std::to_string(image.nHeight) + "\n255\n";
  std::vector<uint8_t> out(header.begin(), header.end());
  for (int32_t y = 0; y < image.nHeight; ++y) {
    const uint8_t* row = image.GetPixelAddress(0, static_cast<uint32_t>(y));
    // Only byte 1, green, of each pixel is kept.
    for (int32_t x = 0; x < image.nWidth; ++x) out.push_back(row[x * 3 + 1]);
  }
  WriteBytes(path, out);
  return true;
}

int LoadFile(const std::filesystem::path& path, CPicloImage* image) {
  tomelet::FileHandle file = tomelet::FileHandle::Open(path, tomelet::FileMode::Read);
  if (!file.IsOpen()) return -1;
  return PicloLoadImage(path, image, file);
}

int LoadBytes(const std::vector<uint8_t>& bytes, CPicloImage* image) {
  CPicloMemoryIO io(bytes.data(), bytes.size());
  // The memory source has no name, so an empty path is passed.
  return PicloLoadFromIO(&io, image, u"");
}

bool SamePixels(const CPicloImage& a, const CPicloImage& b) {
  return MaxSampleDifference(a, b) == 0;
}

int MaxSampleDifference(const CPicloImage& a, const CPicloImage& b) {
  // Width, height and depth must match, but the pitches may differ, since rows are addressed
  // through each image's own pitch.
  if (a.nWidth != b.nWidth || a.nHeight != b.nHeight || a.nBitCount != b.nBitCount) return -1;
  if (a.IsEmpty()) return 0;
  // Only the visible bytes of a row count: 5 pixels at 4 bits give (20 + 7) / 8 = 3 bytes,
  // whatever the pitch.
  size_t rowBytes = (size_t{static_cast<uint32_t>(a.nWidth)} * a.nBitCount + 7) / 8;
  int worst = 0;
  for (int32_t y = 0; y < a.nHeight; ++y) {
    const uint8_t* ra = a.pBits + size_t(y) * a.nPitch;
    const uint8_t* rb = b.pBits + size_t(y) * b.nPitch;
    for (size_t i = 0; i < rowBytes; ++i) {
      int d = ra[i] > rb[i] ? ra[i] - rb[i] : rb[i] - ra[i];
      if (d > worst) worst = d;
    }
  }
  return worst;
}

void MakeTestPicture(CPicloImage* image, uint32_t width, uint32_t height, uint32_t seed) {
  image->Create(width, height, 24, 0, nullptr);
  // The seed is mixed once, so nearby seeds start from far-apart states.
  uint32_t state = seed * 2654435761u + 12345;
  for (uint32_t y = 0; y < height; ++y) {
    uint8_t* row = image->GetPixelAddress(0, y);
    for (uint32_t x = 0; x < width; ++x) {
      state = state * 1103515245u + 12345u;
      // The top bits of the generator give noise from 0 to 31, so 200 plus noise still fits a
      // byte.
      uint8_t noise = static_cast<uint8_t>(state >> 24) & 0x1F;
      // Byte 0 ramps across the width from 0 to 255: at width 33, x = 32 gives 32 * 255 / 32 =
      // 255. The guard keeps a width of 1 from dividing by zero.
      row[x * 3 + 0] = static_cast<uint8_t>((x * 255) / (width > 1 ? width - 1 : 1));
      row[x * 3 + 1] = static_cast<uint8_t>((y * 255) / (height > 1 ? height - 1 : 1));
      // Byte 2 alternates between 40 and 200 in 8 x 8 squares, giving sharp edges.
      row[x * 3 + 2] = static_cast<uint8_t>(((x / 8 + y / 8) % 2 ? 200 : 40) + noise);
    }
  }
}

}  // namespace tomelet::test
