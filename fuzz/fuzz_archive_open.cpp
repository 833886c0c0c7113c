// Opens an archive held in memory (through a memfd, as the reader takes paths), lists
// it, and extracts every entry: into a stream, to a file, and under its own name into
// a folder, with and without a password. Seeds: the archives that make_fixtures.py
// makes for the tests (scripts/fuzz.sh).

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "archive/ZarnArchive.h"
#include "archive/ZarnUnZip.h"
#include "platform/Path.h"
#include "platform/Text.h"

namespace {

std::filesystem::path gWorkDir;

class NullIO final : public IZarnIO {
 public:
  bool Read(void*, uint32_t) override { return false; }
  bool Write(const void*, uint32_t) override { return true; }
  int64_t Seek(int64_t, int) override { return 0; }
  int64_t Tell() override { return 0; }
  int64_t GetSize() override { return 0; }
  bool Reserve(uint32_t) override { return true; }
  bool Close() override { return true; }
  bool IsEOF() override { return true; }
  bool SetFileTime(int64_t) override { return true; }
};

void Exercise(IZarnExtractor& zip, bool withPassword) {
  if (withPassword) zip.SetPassword("tomelet-secret");
  SZarnEntryList* list = zip.GetEntryList();
  std::u16string folder = tomelet::Utf16FromPath(gWorkDir / "folder");
  std::u16string file = tomelet::Utf16FromPath(gWorkDir / "file");
  for (int i = 0; i < list->nCount && i < 64; ++i) {
    if (!zip.SelectEntry(i)) __builtin_trap();
    NullIO sink;
    zip.ExtractToIO(&sink);
    zip.ExtractToFile(file.c_str());
    zip.ExtractToFolder(folder.c_str(), nullptr);
    zip.SelectEntry(list->At(i)->pName.c_str());
    zip.SelectEntry(list->At(i)->pWideName.c_str());
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string pattern = (std::filesystem::temp_directory_path() / "fuzz-archive-XXXXXX").string();
  if (!mkdtemp(pattern.data())) abort();
  gWorkDir = pattern;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int fd = memfd_create("archive", MFD_CLOEXEC);
  if (fd < 0) return 0;
  if (write(fd, data, size) != static_cast<ssize_t>(size)) {
    close(fd);
    return 0;
  }
  std::string path = "/proc/self/fd/" + std::to_string(fd);
  std::u16string widePath = tomelet::Utf8ToUtf16(path);

  CZarnArchive archive;
  if (archive.Open(widePath.c_str())) Exercise(*archive.pExtractor, size % 2 == 0);
  archive.Close();

  // The reader on its own, whatever the recognition said.
  CZarnUnZip zip;
  zip.Open(path.c_str());
  Exercise(zip, size % 2 != 0);
  zip.Close();

  close(fd);
  std::error_code ec;
  for (const auto& item : std::filesystem::directory_iterator(gWorkDir, ec)) std::filesystem::remove_all(item.path(), ec);
  return 0;
}
