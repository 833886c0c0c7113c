// The dialog while a job loads every core: how long a call queued to the dialog's
// thread waits before it runs, which is how long a click or a repaint waits. The goal
// is a worst wait under 100 ms. Counters: job_worst_ms and job_median_ms while a job
// converts 40 pages of 3000 x 2000 JPEG to JPEG and binds them (one worker per core),
// and idle_worst_ms and idle_median_ms for as many calls with no job, measured right
// after it on the same machine.
//
// The pages are made once by ImageMagick into $TOMELET_DIALOG_FIXTURES (default: a
// folder under the temporary directory that is kept for the next run).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/TempFolders.h"
#include "app/dialog/DialogPrompts.h"
#include "app/dialog/TomeletDlg.h"

namespace fs = std::filesystem;

namespace {

constexpr int kPages = 40;

fs::path Fixtures() {
  const char* env = std::getenv("TOMELET_DIALOG_FIXTURES");
  return env && *env ? fs::path(env) : fs::temp_directory_path() / "tomelet-dialog-fixtures";
}

// Page files, made the first time: one picture, copied.
QStringList MakePages() {
  const fs::path folder = Fixtures();
  fs::create_directories(folder);
  const fs::path first = folder / "page01.jpg";
  if (!fs::exists(first)) {
    const std::string command = "convert -size 3000x2000 -seed 3 plasma:fractal -quality 90 '" + first.string() +
                                "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return {};
  }
  QStringList pages;
  for (int i = 1; i <= kPages; ++i) {
    const fs::path page = folder / ("page" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".jpg");
    std::error_code ec;
    if (!fs::exists(page)) fs::copy_file(first, page, ec);
    if (ec) return {};
    pages << QString::fromStdString(page.string());
  }
  return pages;
}

// Chooses the pages and says Yes to replacing the book of the run before.
class CBenchPrompts : public IDialogPrompts {
 public:
  QStringList pages;
  void Message(QWidget*, const QString&, const QString&) override {}
  bool AskYesNo(QWidget*, const QString&, const QString&) override { return true; }
  QStringList ChooseOpenFiles(QWidget*, const QString&, const QString&) override { return pages; }
  QString ChooseOpenFile(QWidget*, const QString&, const QString&) override { return {}; }
  QString ChooseSaveFile(QWidget*, const QString&, const QString&) override { return {}; }
  QString ChooseFolder(QWidget*, const QString&, const QString&) override { return {}; }
  int ChooseFromMenu(QWidget*, const QStringList&, const QPoint&) override { return -1; }
  void OpenUrl(const QUrl&) override {}
};

QApplication& App() {
  static int argc = 1;
  static char name[] = "bench_dialog";
  static char* argv[] = {name, nullptr};
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication app(argc, argv);
  return app;
}

// Milliseconds each call queued to the dialog waited, one call at a time with a short
// pause between them, as long as going() holds and at most `most` calls.
template <class Going>
std::vector<double> QueuedCallWaits(CTomeletDlg& dialog, Going going, size_t most) {
  std::vector<double> waits;
  while (waits.size() < most && going()) {
    QElapsedTimer wait;
    wait.start();
    bool ran = false;
    QMetaObject::invokeMethod(&dialog, [&ran] { ran = true; }, Qt::QueuedConnection);
    while (!ran) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    waits.push_back(double(wait.nsecsElapsed()) / 1e6);
    QThread::msleep(2);
  }
  return waits;
}

double Worst(const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }
double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
  return v[v.size() / 2];
}

void BM_DialogWhileAJobRuns(benchmark::State& state) {
  App();
  CBenchPrompts prompts;
  prompts.pages = MakePages();
  if (prompts.pages.isEmpty()) {
    state.SkipWithError("the pages could not be made (ImageMagick missing?)");
    return;
  }
  tomelet::CPrivateTempFolder scratch;
  if (!scratch.Create("tomelet-bench-dialog-")) {
    state.SkipWithError("no private temporary folder");
    return;
  }
  SAppSettings settings;
  settings.bArchiveZBK = 1;
  settings.nImageConvert = 2;  // JPEG
  settings.sDestPathName = (scratch.path() / "out").u16string();
  settings.sDestFileName = u"book";
  fs::create_directories(scratch.path() / "out");
  SDialogContext context;
  context.settings = &settings;
  context.prompts = &prompts;
  context.tempRoot = scratch.path();
  CTomeletDlg dialog(context);
  dialog.show();
  dialog.OnAddFiles();
  bool finished = false, success = true;
  QObject::connect(&dialog, &CTomeletDlg::jobFinished, [&](bool ok) {
    finished = true;
    success = success && ok;
  });

  std::vector<double> job, idle;
  for (auto _ : state) {
    finished = false;
    dialog.OnStartStop();
    const std::vector<double> waits = QueuedCallWaits(dialog, [&] { return !finished; }, 100000);
    job.insert(job.end(), waits.begin(), waits.end());
    while (!finished) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  idle = QueuedCallWaits(dialog, [] { return true; }, job.size());
  if (!success) state.SkipWithError("the job failed");
  state.counters["job_worst_ms"] = Worst(job);
  state.counters["job_median_ms"] = Median(job);
  state.counters["idle_worst_ms"] = Worst(idle);
  state.counters["idle_median_ms"] = Median(idle);
  state.counters["calls"] = double(job.size());
}

}  // namespace

BENCHMARK(BM_DialogWhileAJobRuns)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

BENCHMARK_MAIN();
