#pragma once
// The build date shown in the dialog's title ("Tomelet (베타) - 2008/08/25").

#include <QString>
#include <cstdint>

// 0..11 for "Jan".."Dec" (first three characters, case-sensitive), else -1.
int MonthFromAbbrev(const char* text);
// Local calendar time of a compiler date ("Aug 25 2008") and time ("16:19:57"); the
// fields that cannot be read stay 0, daylight saving taken as not in force.
int64_t BuildTimeFromTexts(const char* date, const char* time);
// This program's build time.
int64_t GetBuildTime();
// A calendar time as local "%Y/%m/%d", or an empty text when it cannot be converted.
QString FormatTimeYmd(int64_t time);
QString FormatBuildDate();
