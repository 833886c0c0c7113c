#include "app/dialog/DialogPrompts.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>

// Plain boxes without an icon; a question's first button (Yes) is its default.
void CQtDialogPrompts::Message(QWidget* parent, const QString& caption, const QString& text) {
  QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok, parent);
  box.exec();
}

bool CQtDialogPrompts::AskYesNo(QWidget* parent, const QString& caption, const QString& text) {
  QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Yes | QMessageBox::No, parent);
  box.setDefaultButton(QMessageBox::Yes);
  return box.exec() == QMessageBox::Yes;
}

QStringList CQtDialogPrompts::ChooseOpenFiles(QWidget* parent, const QString& filter, const QString& startFolder) {
  return QFileDialog::getOpenFileNames(parent, QString(), startFolder, filter);
}

// QFileDialog's static helpers take no default suffix, so the dialog is built by hand.
static QString RunFileDialog(QWidget* parent, QFileDialog::AcceptMode mode, const QString& filter,
                             const QString& defaultSuffix) {
  QFileDialog dlg(parent, QString(), QString(), filter);
  dlg.setAcceptMode(mode);
  dlg.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  // A chosen existing file is replaced without a second question.
  dlg.setOption(QFileDialog::DontConfirmOverwrite, true);
  if (!defaultSuffix.isEmpty()) dlg.setDefaultSuffix(defaultSuffix);
  if (dlg.exec() != QDialog::Accepted) return {};
  const QStringList files = dlg.selectedFiles();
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
  for (qsizetype i = 0; i < items.size(); ++i) menu.addAction(items[i])->setData(int(i));
  QAction* chosen = menu.exec(globalPos);
  return chosen ? chosen->data().toInt() : -1;
}

void CQtDialogPrompts::OpenUrl(const QUrl& url) { QDesktopServices::openUrl(url); }
