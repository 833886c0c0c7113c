#pragma once
// File-dialog filters are written as Windows pairs (label, ";"-separated patterns);
// Qt wants "label (pattern pattern)" entries joined by ";;".

#include <QString>
#include <utility>
#include <vector>

using FilterPair = std::pair<QString, QString>;  // label, patterns

// The same patterns, in order, without empties; "*.*" (every file on Windows) becomes "*".
QString QtFilterFromWindows(const std::vector<FilterPair>& pairs);
// "Ini file(*.ini)|*.ini||" style: label and pattern alternating, separated by "|".
QString QtFilterFromBarList(const QString& list);
