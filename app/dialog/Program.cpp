#include "app/dialog/Program.h"

#include <QApplication>
#include <QFileInfo>
#include <csignal>
#include <cstdio>

#include "app/AppSettings.h"
#include "app/QtSettingsStore.h"
#include "app/TempFolders.h"
#include "app/UserFolders.h"
#include "app/dialog/DialogPrompts.h"
#include "app/dialog/QtKorean.h"
#include "app/dialog/TomeletDlg.h"
#include "platform/StopSignals.h"

int RunTomelet(int argc, char** argv, const SProgramHooks& hooks) {
  // A write past the user's file-size limit (ulimit -f) fails with EFBIG, as a full disk
  // would, and the page or book is told as not written, instead of ending the program
  // with its temporary files. The decode helper is started with every signal at its
  // default.
  std::signal(SIGXFSZ, SIG_IGN);
  QApplication app(argc, argv);
  tomelet::CStopSignals stopSignals;
  if (!stopSignals.Install()) std::fprintf(stderr, "tomelet: cannot watch for stop signals\n");
  // Message boxes about the metadata file carry the program's own name.
  QApplication::setApplicationName(QFileInfo(QString::fromLocal8Bit(argv[0])).completeBaseName());
  if (!InstallQtKoreanTranslations(app))
    std::fprintf(stderr, "tomelet: Qt's Korean translations are not installed; its own buttons stay English\n");

  SAppSettings settings;
  tomelet::CQtSettingsStore store(tomelet::DefaultSettingsFile());
  settings.Load(store);

  // What runs that were killed left in the temporary directory goes first.
  tomelet::RemoveAbandonedTempFolders(tomelet::TempDirectory(), "tomelet-");
  tomelet::CPrivateTempFolder temp;
  if (!temp.Create()) std::fprintf(stderr, "tomelet: cannot create a temporary folder\n");

  CQtDialogPrompts realPrompts;
  std::unique_ptr<IDialogPrompts> prompts = hooks.prompts ? hooks.prompts(realPrompts) : nullptr;
  SDialogContext context;
  context.settings = &settings;
  context.store = &store;
  context.prompts = prompts ? prompts.get() : &realPrompts;
  context.tempRoot = temp.path();
  {
    CTomeletDlg dlg(context);
    dlg.CloseOnStopSignals(stopSignals);
    if (hooks.beforeRun) hooks.beforeRun(dlg);
    dlg.exec();
  }
  temp.Remove();
  // Whoever sent the signal sees the program end by it.
  stopSignals.EndBySignal();
  return 0;
}
