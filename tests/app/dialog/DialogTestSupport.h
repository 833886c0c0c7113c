#pragma once
// Drives the dialog under the offscreen platform: a QApplication for the whole test
// program, prompts that answer from a script, and a fixture with its own folders.

#include <QSize>
#include <QStringList>
#include <QUrl>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/AppSettings.h"
#include "app/dialog/DialogPrompts.h"
#include "app/dialog/TomeletDlg.h"

// Answers questions in order from queues; an empty queue answers "cancel" / "No".
class CScriptedPrompts : public IDialogPrompts {
 public:
  struct Shown {
    QString caption, text;
  };
  std::vector<Shown> messages;
  std::vector<Shown> questions;
  std::vector<QUrl> openedUrls;
  std::vector<QString> filters;
  std::vector<QString> startFolders;  // of the several-files chooser
  std::deque<bool> yesNo;
  std::deque<QStringList> openFiles;
  std::deque<QString> openFile, saveFile, folders;
  std::deque<int> menuChoices;
  QStringList lastMenu;

  void Message(QWidget*, const QString& caption, const QString& text) override { messages.push_back({caption, text}); }
  std::function<void()> whileAsked;  // runs while a question is open
  bool AskYesNo(QWidget*, const QString& caption, const QString& text) override {
    questions.push_back({caption, text});
    if (whileAsked) whileAsked();
    return Pop(yesNo, false);
  }
  QStringList ChooseOpenFiles(QWidget*, const QString& filter, const QString& startFolder) override {
    filters.push_back(filter);
    startFolders.push_back(startFolder);
    return Pop(openFiles, QStringList());
  }
  std::function<void()> whileChoosing;  // runs while a one-file chooser is open
  QString ChooseOpenFile(QWidget*, const QString& filter, const QString&) override {
    filters.push_back(filter);
    if (whileChoosing) whileChoosing();
    return Pop(openFile, QString());
  }
  QString ChooseSaveFile(QWidget*, const QString& filter, const QString&) override {
    filters.push_back(filter);
    if (whileChoosing) whileChoosing();
    return Pop(saveFile, QString());
  }
  QString ChooseFolder(QWidget*, const QString&, const QString&) override { return Pop(folders, QString()); }
  int ChooseFromMenu(QWidget*, const QStringList& items, const QPoint&) override {
    lastMenu = items;
    return Pop(menuChoices, -1);
  }
  void OpenUrl(const QUrl& url) override { openedUrls.push_back(url); }

 private:
  template <class T>
  static T Pop(std::deque<T>& q, T fallback) {
    if (q.empty()) return fallback;
    T v = q.front();
    q.pop_front();
    return v;
  }
};

class DialogTest : public ::testing::Test {
 public:
  // Processes events until pred holds or the time runs out; true when it held.
  static bool WaitFor(const std::function<bool()>& pred, int timeoutMs = 20000);
  static void ProcessEvents();

 protected:
  void SetUp() override;
  void TearDown() override;

  // A dialog on the fixture's settings (made anew when called again), shown, and with
  // the events of its showing taken unless told not to.
  CTomeletDlg& Dialog(bool takeEvents = true);
  void DestroyDialog() { dlg_.reset(); }

  // Files and folders under the fixture's folder.
  std::filesystem::path MakeFile(const std::string& relative, const std::string& bytes = "x");
  std::filesystem::path MakeFolder(const std::string& relative);
  // Sends a real drag-enter and drop of these paths to a widget of the dialog (the
  // dialog itself when null), as the window system delivers them.
  void DropPaths(const std::vector<std::filesystem::path>& paths, QWidget* onto = nullptr);
  // Page names as the list view shows them.
  QStringList ListNames();

  std::filesystem::path root_;     // everything the test makes
  std::filesystem::path tempRoot_; // the dialog's private temporary folder
  SAppSettings settings_;
  tomelet::CMemorySettingsStore store_;
  CScriptedPrompts prompts_;
  std::function<tomelet::SJobBackends()> backends_;  // empty: the libraries' own
  std::unique_ptr<CTomeletDlg> dlg_;
};

// The screen of the test program: TOMELET_TEST_SCREEN as WIDTHxHEIGHT@DPI, else a
// common desktop. A font DPI above 96 makes Qt scale the program, as a desktop set to
// a larger text size does (unless QT_ENABLE_HIGHDPI_SCALING=0 leaves it to the fonts).
struct STestScreen {
  QSize size{1920, 1080};
  int dpi = 96;
};
STestScreen TestScreen();
// Whether the program runs on the screen TestScreen() describes: only the offscreen
// platform can be given one.
bool OnTestScreen();

QString Q(const std::u16string& s);
QString QPathOf(const std::filesystem::path& p);
