// An installed tree (cmake --install into a folder of the test's own) converts a JPEG XR
// page with the helper it finds from the program's own place; without the helper, the
// job says so once, in a text of its own, and converts the other pages.

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "JobTestSupport.h"
#include "app/ConversionJob.h"
#include "imaging/PicloIO.h"
#include "imaging/PicloImage.h"
#include "imaging/PicloJpeg.h"
#include "imaging/PicloJpegXR.h"
#include "platform/Text.h"

namespace tomelet::test {
namespace {

namespace fs = std::filesystem;

// A program's exit status and what it printed.
struct SRun {
  int status = -1;
  std::string out;
};

SRun RunProgram(const std::vector<std::string>& args) {
  SRun run;
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[1]);
  char buffer[4096];
  for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) run.out.append(buffer, static_cast<size_t>(n));
  close(pipeFds[0]);
  if (spawned == 0) waitpid(pid, &run.status, 0);
  return run;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

class InstalledTree : public ::testing::Test, public CJobFixture {
 protected:
  void Picture(CPicloImage* image) {
    ASSERT_TRUE(image->Create(40, 30, 24, 0, nullptr));
    for (int32_t y = 0; y < 30; ++y)
      for (int32_t x = 0; x < 40; ++x) image->GetPixelAddress(x, y)[0] = static_cast<uint8_t>(x * 6);
  }
  fs::path JpegPage(const std::string& name) {
    CPicloImage image;
    Picture(&image);
    EXPECT_TRUE(PicloSaveJpeg(in() / name, &image, 90));
    return in() / name;
  }
  fs::path JpegXRPage(const std::string& name) {
    CPicloImage image;
    Picture(&image);
    FileHandle file = FileHandle::Open(in() / name, FileMode::CreateAlways);
    EXPECT_TRUE(PicloSaveJpegXR(40, &image, file));
    EXPECT_TRUE(file.Close());
    return in() / name;
  }
};

TEST_F(InstalledTree, FindsItsHelperAndTellsOnceWhenItIsGone) {
  const fs::path prefix = tmp.path() / "prefix";
  const SRun install = RunProgram({TOMELET_CMAKE_COMMAND, "--install", TOMELET_BINARY_DIR, "--prefix", prefix.string()});
  ASSERT_EQ(install.status, 0) << install.out;
  const fs::path helper = prefix / "libexec" / "tomelet" / "tomelet-decode";
  ASSERT_TRUE(fs::exists(helper));
  // A program of the tree, in the tree's bin folder.
  const fs::path runner = prefix / "bin" / "tomelet-job-runner";
  fs::create_directories(runner.parent_path());
  fs::copy_file(TOMELET_JOB_RUNNER, runner, fs::copy_options::overwrite_existing);

  const std::vector<fs::path> pages = {JpegPage("a.jpg"), JpegXRPage("b.hdp"), JpegPage("c.jpg"), JpegXRPage("d.wdp")};
  auto convert = [&](const fs::path& into) {
    fs::create_directories(into);
    std::vector<std::string> args = {runner.string(), into.string(), work().string()};
    for (const fs::path& p : pages) args.push_back(p.string());
    return RunProgram(args);
  };

  const SRun found = convert(dest() / "found");
  EXPECT_EQ(found.status, 0) << found.out;
  for (const char* out : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"}) EXPECT_TRUE(fs::exists(dest() / "found" / out)) << out;
  EXPECT_EQ(Count(found.out, "[ERR]"), 0u) << found.out;

  fs::remove(helper);
  const SRun missing = convert(dest() / "missing");
  EXPECT_EQ(missing.status, 0) << missing.out;
  EXPECT_EQ(Count(missing.out, Utf16ToUtf8(kStatusHelperMissing) + "\n"), 1u) << missing.out;
  EXPECT_EQ(Count(missing.out, "[ERR]"), 1u) << missing.out;
  EXPECT_TRUE(fs::exists(dest() / "missing" / "a.jpg"));
  EXPECT_TRUE(fs::exists(dest() / "missing" / "c.jpg"));
  EXPECT_FALSE(fs::exists(dest() / "missing" / "b.jpg"));
  EXPECT_FALSE(fs::exists(dest() / "missing" / "d.jpg"));
}

}  // namespace
}  // namespace tomelet::test
