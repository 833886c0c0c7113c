// A conversion job run from the command line, for the installed-tree test
// (InstalledTreeTest.cpp): it is copied into an installed tree's bin folder, where it
// finds the decode helper as the program does, from its own place (it links no way to
// the build tree's helper). Converts every page given to JPEG in the destination folder
// and prints each status text on a line of its own.
//
//   tomelet-job-runner <destination> <work folder> <page>...

#include <atomic>
#include <cstdio>
#include <string>

#include "app/ConversionJob.h"
#include "platform/Path.h"
#include "platform/Text.h"

namespace {

class CPrinter : public tomelet::IJobReporter {
 public:
  void SetStatusText(const std::u16string& text) override { std::printf("%s\n", tomelet::Utf16ToUtf8(text).c_str()); }
  void SetControlsEnabled(bool) override {}
  void Finished(const tomelet::SJobOutcome&) override {}
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  tomelet::SJobRequest request;
  request.settings.bArchiveZBK = 0;
  request.settings.nImageConvert = kConvertJpeg;
  request.destFolder = argv[1];
  request.workRoot = argv[2];
  for (int i = 3; i < argc; ++i) {
    SFileInfo page;
    page.sPath = argv[i];
    page.sName = tomelet::Utf16FromPath(page.sPath.filename());
    request.pages.push_back(page);
  }
  CPrinter printer;
  std::atomic<bool> stop{false};
  return tomelet::CConversionJob::Run(request, printer, stop) ? 0 : 1;
}
