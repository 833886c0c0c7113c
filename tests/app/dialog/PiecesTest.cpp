// The dialog's small pieces: build date, file-dialog filters.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "app/dialog/BuildDate.h"
#include "app/dialog/FileFilter.h"

TEST(BuildDate, MonthAbbreviations) {
  const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(MonthFromAbbrev(months[i]), i);
  EXPECT_EQ(MonthFromAbbrev("August"), 7);  // only the first three characters count
  EXPECT_EQ(MonthFromAbbrev("aug"), -1);
  EXPECT_EQ(MonthFromAbbrev("Au"), -1);
  EXPECT_EQ(MonthFromAbbrev(""), -1);
  EXPECT_EQ(MonthFromAbbrev(nullptr), -1);
}

TEST(BuildDate, CompilerTextsBecomeTheTitleDate) {
  EXPECT_EQ(FormatTimeYmd(BuildTimeFromTexts("Aug 25 2008", "16:19:57")), "2008/08/25");
  EXPECT_EQ(FormatTimeYmd(BuildTimeFromTexts("Jan  1 2030", "00:00:00")), "2030/01/01");
  EXPECT_EQ(FormatTimeYmd(BuildTimeFromTexts("Dec 31 1999", "23:59:59")), "1999/12/31");
  const QString built = FormatBuildDate();
  EXPECT_EQ(built.size(), 10);
  EXPECT_EQ(built[4], u'/');
}

TEST(FileFilter, WindowsPairsBecomeQtFilters) {
  EXPECT_EQ(QtFilterFromWindows({{"Image Files(*.jpg;*.png;;*.zip;)", "*.jpg;*.png;;*.zip;"}, {"All Files", "*.*"}}),
            "Image Files (*.jpg *.png *.zip);;All Files (*)");
  EXPECT_EQ(QtFilterFromBarList("Ini file(*.ini)|*.ini||"), "Ini file (*.ini)");
  EXPECT_EQ(QtFilterFromBarList("A|*.a|B files|*.b;*.bb||"), "A (*.a);;B files (*.b *.bb)");
  EXPECT_EQ(QtFilterFromBarList(""), "");
}
