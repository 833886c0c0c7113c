#pragma once
// Qt's own texts (the file chooser, Yes/No, OK, Cancel, an edit's context menu) in
// Korean like the rest of the dialog, from the catalogs installed with Qt.

class QCoreApplication;
class QTranslator;

// Installs Qt's Korean catalog on app, which owns it. Null when the catalog is not
// installed: Qt's texts then stay English.
QTranslator* InstallQtKoreanTranslations(QCoreApplication& app);
