// Tomelet: settings loaded, the one dialog run modally, settings saved and the
// temporary files removed when it closes, or when a stop signal ends it.

#include <QApplication>
#include <QFileInfo>
#include <cstdio>

#include "app/AppSettings.h"
#include "app/TempFolders.h"
#include "app/UserFolders.h"
#include "app/QtSettingsStore.h"
#include "app/dialog/DialogPrompts.h"
#include "app/dialog/QtKorean.h"
#include "app/dialog/TomeletDlg.h"
#include "platform/StopSignals.h"

int main(int argc, char** argv) {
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

  CQtDialogPrompts prompts;
  SDialogContext context;
  context.settings = &settings;
  context.store = &store;
  context.prompts = &prompts;
  context.tempRoot = temp.path();
  {
    CTomeletDlg dlg(context);
    dlg.CloseOnStopSignals(stopSignals);
    dlg.exec();
  }
  temp.Remove();
  // Whoever sent the signal sees the program end by it.
  stopSignals.EndBySignal();
  return 0;
}
