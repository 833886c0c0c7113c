/*
 * Puts the prompt interface on Qt: each CQtDialogPrompts call opens a modal box, file dialog or
 * popup menu and blocks in its own event loop until it is answered. CClosablePrompts checks its
 * closed flag before each forward and, once closed, returns what a Cancel would give: nothing
 * shown, false, an empty name or list, or -1. CancelOpenPrompts ends the prompts already open, so
 * closing the wrapper first and then cancelling leaves none open and none to come.
 */
#include "app/dialog/DialogPrompts.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>

// Plain boxes without an icon; a question's first button (Yes) is its default.
void CQtDialogPrompts::Message(QWidget* parent, const QString& caption, const QString& text) {
  QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok, parent);
  box.exec();
}

bool CQtDialogPrompts::AskYesNo(QWidget* parent, const QString& caption, const QString& text) {
  // Escape answers No, and a box ended by CancelOpenPrompts returns something other than Yes, so
  // both give false.
  QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Yes | QMessageBox::No, parent);
  box.setDefaultButton(QMessageBox::Yes);
  return box.exec() == QMessageBox::Yes;
}

QStringList CQtDialogPrompts::ChooseOpenFiles(QWidget* parent, const QString& filter, const QString& startFolder) {
  // An empty caption; Qt returns an empty list when the chooser is cancelled.
  return QFileDialog::getOpenFileNames(parent, QString(), startFolder, filter);
}

// QFileDialog's static helpers take no default suffix, so the dialog is built by hand.
static QString RunFileDialog(QWidget* parent, QFileDialog::AcceptMode mode, const QString& filter,
                             const QString& defaultSuffix) {
  QFileDialog dlg(parent, QString(), QString(), filter);
  dlg.setAcceptMode(mode);
  // Opening accepts only a file that exists; saving accepts a new name as well.
  dlg.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  // A chosen existing file is replaced without a second question.
  dlg.setOption(QFileDialog::DontConfirmOverwrite, true);
  // A name typed without a suffix gets this one: "book" with "ini" becomes "book.ini".
  if (!defaultSuffix.isEmpty()) dlg.setDefaultSuffix(defaultSuffix);
  if (dlg.exec() != QDialog::Accepted) return {};
  const QStringList files = dlg.selectedFiles();
  // Only one file can be chosen in either mode, so the first is the answer.
  return files.isEmpty() ? QString() : files.first();
}

QString CQtDialogPrompts::ChooseOpenFile(QWidget* parent, const QString& filter, const QString& defaultSuffix) {
  return RunFileDialog(parent, QFileDialog::AcceptOpen, filter, defaultSuffix);
}

QString CQtDialogPrompts::ChooseSaveFile(QWidget* parent, const QString& filter, const QString& defaultSuffix) {
  return RunFileDialog(parent, QFileDialog::AcceptSave, filter, defaultSuffix);
}

QString CQtDialogPrompts::ChooseFolder(QWidget* parent, const QString& caption, const QString& initial) {
  return QFileDialog::getExistingDirectory(parent, caption, initial);
}

int CQtDialogPrompts::ChooseFromMenu(QWidget* parent, const QStringList& items, const QPoint& globalPos) {
  QMenu menu(parent);
  // Each action carries its index as data, so choosing the second of two items returns 1.
  for (qsizetype i = 0; i < items.size(); ++i) menu.addAction(items[i])->setData(int(i));
  QAction* chosen = menu.exec(globalPos);
  // A menu closed without a choice, including one closed by CancelOpenPrompts, returns a null
  // action and so -1.
  return chosen ? chosen->data().toInt() : -1;
}

void CQtDialogPrompts::OpenUrl(const QUrl& url) { QDesktopServices::openUrl(url); }

void CClosablePrompts::Message(QWidget* parent, const QString& caption, const QString& text) {
  if (!closed_) inner_.Message(parent, caption, text);
}

bool CClosablePrompts::AskYesNo(QWidget* parent, const QString& caption, const QString& text) {
  // The short-circuit keeps a closed wrapper from asking the inner prompts at all.
  return !closed_ && inner_.AskYesNo(parent, caption, text);
}

QStringList CClosablePrompts::ChooseOpenFiles(QWidget* parent, const QString& filter, const QString& startFolder) {
  return closed_ ? QStringList() : inner_.ChooseOpenFiles(parent, filter, startFolder);
}

QString CClosablePrompts::ChooseOpenFile(QWidget* parent, const QString& filter, const QString& defaultSuffix) {
  return closed_ ? QString() : inner_.ChooseOpenFile(parent, filter, defaultSuffix);
}

QString CClosablePrompts::ChooseSaveFile(QWidget* parent, const QString& filter, const QString& defaultSuffix) {
  return closed_ ? QString() : inner_.ChooseSaveFile(parent, filter, defaultSuffix);
}

QString CClosablePrompts::ChooseFolder(QWidget* parent, const QString& caption, const QString& initial) {
  return closed_ ? QString() : inner_.ChooseFolder(parent, caption, initial);
}

int CClosablePrompts::ChooseFromMenu(QWidget* parent, const QStringList& items, const QPoint& globalPos) {
  return closed_ ? -1 : inner_.ChooseFromMenu(parent, items, globalPos);
}

void CClosablePrompts::OpenUrl(const QUrl& url) {
  if (!closed_) inner_.OpenUrl(url);
}

void CancelOpenPrompts(const QWidget* except) {
  // A desktop's own file chooser is not a Qt window, but its QFileDialog stands
  // visible among the top-level widgets all the same.
  for (QWidget* w : QApplication::topLevelWidgets()) {
    // The window passed as except, such as the dialog itself running modally, stays open.
    if (w == except || !w->isVisible()) continue;
    if (w->windowType() == Qt::Popup) {
      w->close();
    } else if (auto* dialog = qobject_cast<QDialog*>(w); dialog && dialog->isModal()) {
      // Rejecting makes the dialog's exec return, so the file helpers answer empty and a message
      // box returns.
      dialog->reject();
    }
  }
}
