/*
 * Loads Qt's base Korean catalog from Qt's translations folder into a translator the app owns;
 * when loading or installing fails, it deletes it and returns null.
 */
#include "app/dialog/QtKorean.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

QTranslator* InstallQtKoreanTranslations(QCoreApplication& app) {
  auto* translator = new QTranslator(&app);
  const QLocale korean(QLocale::Korean, QLocale::SouthKorea);
  if (!translator->load(korean, QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
      !QCoreApplication::installTranslator(translator)) {
    delete translator;
    return nullptr;
  }
  return translator;
}
