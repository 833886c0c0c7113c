#include "app/dialog/FileFilter.h"

#include <QStringList>

QString QtFilterFromWindows(const std::vector<FilterPair>& pairs) {
  QStringList entries;
  for (const auto& [label, patterns] : pairs) {
    QStringList list;
    for (const QString& p : patterns.split(u';', Qt::SkipEmptyParts)) {
      const QString trimmed = p.trimmed();
      if (trimmed.isEmpty()) continue;
      list << (trimmed == QStringLiteral("*.*") ? QStringLiteral("*") : trimmed);
    }
    // Qt reads the patterns from the last parentheses, so a label that already shows
    // its patterns in parentheses keeps only its name before them.
    QString name = label;
    const qsizetype paren = name.indexOf(u'(');
    if (paren > 0) name = name.left(paren);
    entries << name.trimmed() + QStringLiteral(" (") + list.join(u' ') + u')';
  }
  return entries.join(QStringLiteral(";;"));
}

QString QtFilterFromBarList(const QString& list) {
  const QStringList parts = list.split(u'|');
  std::vector<FilterPair> pairs;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    if (parts[i].isEmpty()) break;
    pairs.emplace_back(parts[i], parts[i + 1]);
  }
  return QtFilterFromWindows(pairs);
}
