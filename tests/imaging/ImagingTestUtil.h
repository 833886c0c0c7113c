#pragma once
// Helpers for the image library's tests: a private scratch folder, running the
// command-line tools that make fixtures, and whole-file reads and writes.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "imaging/PicloImage.h"
#include "tests/support/Tools.h"

namespace tomelet::test {

// A fresh folder under the temporary directory, removed with everything in it.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// Runs a program with arguments (no shell); true when it exits with status 0.
// Its standard output and error go to /dev/null unless stdoutPath is given.
bool RunTool(const std::vector<std::string>& argv, const std::filesystem::path& stdoutPath = {});

std::vector<uint8_t> ReadBytes(const std::filesystem::path& path);
void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);

// Reads a binary PPM (P6) or PGM (P5) of 8-bit samples into a 24-bit image
// (B, G, R; grey repeated). False on anything else.
bool ReadPnm(const std::filesystem::path& path, CPicloImage* image);
// Writes a 24-bit image as a binary PPM, a 32-bit one as a PAM with alpha.
bool WritePpm(const std::filesystem::path& path, const CPicloImage& image);
bool WritePam(const std::filesystem::path& path, const CPicloImage& image);
// Writes the green channel of a 24-bit image as a binary PGM.
bool WritePgm(const std::filesystem::path& path, const CPicloImage& image);

// Loads through the loader: from an open file (-1 when it cannot be opened), or
// from bytes in memory.
int LoadFile(const std::filesystem::path& path, CPicloImage* image);
int LoadBytes(const std::vector<uint8_t>& bytes, CPicloImage* image);

// Row-by-row comparison of the visible bytes (padding ignored).
bool SamePixels(const CPicloImage& a, const CPicloImage& b);
// Largest difference of any sample; -1 when the sizes or depths differ.
int MaxSampleDifference(const CPicloImage& a, const CPicloImage& b);

// A deterministic 24-bit test picture with gradients and edges.
void MakeTestPicture(CPicloImage* image, uint32_t width, uint32_t height, uint32_t seed = 1);

}  // namespace tomelet::test
