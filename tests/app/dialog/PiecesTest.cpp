// The dialog's small pieces: build date, file-dialog filters, tooltip texts.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include <QFont>
#include <QFontMetrics>
#include <QStringList>

#include "app/dialog/BuildDate.h"
#include "app/dialog/FileFilter.h"
#include "app/dialog/ToolTipText.h"

// MonthFromAbbrev returns the zero-based month index and reads only the first three characters,
// matching case exactly; lowercase, shorter text, empty text and a null pointer all give -1.
TEST(BuildDate, MonthAbbreviations) {
  const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(MonthFromAbbrev(months[i]), i);
  EXPECT_EQ(MonthFromAbbrev("August"), 7);  // only the first three characters count
  EXPECT_EQ(MonthFromAbbrev("aug"), -1);
  EXPECT_EQ(MonthFromAbbrev("Au"), -1);
  EXPECT_EQ(MonthFromAbbrev(""), -1);
  EXPECT_EQ(MonthFromAbbrev(nullptr), -1);
}

// The texts follow the layout of the standard __DATE__ and __TIME__ macros, including the
// space-padded day in "Jan  1".
TEST(BuildDate, CompilerTextsBecomeTheTitleDate) {
  EXPECT_EQ(FormatTimeYmd(BuildTimeFromTexts("Aug 25 2008", "16:19:57")), "2008/08/25");
  EXPECT_EQ(FormatTimeYmd(BuildTimeFromTexts("Jan  1 2030", "00:00:00")), "2030/01/01");
  EXPECT_EQ(FormatTimeYmd(BuildTimeFromTexts("Dec 31 1999", "23:59:59")), "1999/12/31");
  // The real build date changes from build to build, so only its shape is checked: ten characters
  // with a slash after the four-digit year.
  const QString built = FormatBuildDate();
  EXPECT_EQ(built.size(), 10);
  EXPECT_EQ(built[4], u'/');
}

TEST(FileFilter, WindowsPairsBecomeQtFilters) {
  // Empty patterns from ";;" and a trailing ";" are dropped, "*.*" becomes "*", and the
  // description's own parenthesised list is replaced by one built from the pattern.
  EXPECT_EQ(QtFilterFromWindows({{"Image Files(*.jpg;*.png;;*.zip;)", "*.jpg;*.png;;*.zip;"}, {"All Files", "*.*"}}),
            "Image Files (*.jpg *.png *.zip);;All Files (*)");
  // The bar list alternates description and pattern and ends with "||".
  EXPECT_EQ(QtFilterFromBarList("Ini file(*.ini)|*.ini||"), "Ini file (*.ini)");
  EXPECT_EQ(QtFilterFromBarList("A|*.a|B files|*.b;*.bb||"), "A (*.a);;B files (*.b *.bb)");
  EXPECT_EQ(QtFilterFromBarList(""), "");
}

// Tooltip texts broken to a width: at spaces where they can, inside a word where it
// alone is too wide, with every character kept; markup-like names shown as written.
TEST(ToolTipText, LinesKeepToTheWidthAndKeepEveryCharacter) {
  QFont font;
  font.setPixelSize(12);
  const QFontMetrics fm(font);
  // The width is forty 'n' glyphs in this font, so line counts depend on the installed font.
  const int width = fm.horizontalAdvance(QString(40, u'n'));
  struct Case {
    const char* what;
    QString text;
    int leastLines;
  };
  // leastLines is a lower bound only, because glyph widths vary between fonts.
  const Case cases[] = {
      {"short", "page 0001.jpg", 1},
      {"no spaces", QString(119, u'f') + u'\\' + QString(146, u'p') + ".jpg", 6},
      {"Korean words", QString("만화책 제1권부터 제10권까지 한데 모은 합본 ").repeated(4) + "페이지.jpg", 3},
      {"a long word among short ones", "제 " + QString(100, u'w') + " 권.jpg", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString fitted = FitToolTipText(c.text, font, width);
    const QStringList lines = fitted.split(u'\n');
    EXPECT_GE(lines.size(), c.leastLines);
    // Each line is trimmed because a break at a space can leave that space at the line's end, as
    // in "aaaa \n".
    for (const QString& line : lines) EXPECT_LE(fm.horizontalAdvance(line.trimmed()), width) << line.toStdString();
    // Removing the newlines must give back the input exactly, so wrapping only inserts '\n' and
    // drops no spaces.
    EXPECT_EQ(QString(fitted).remove(u'\n'), c.text);
  }
  // Words stay whole where spaces allow.
  EXPECT_EQ(FitToolTipText("aaaa bbbb", font, fm.horizontalAdvance("aaaa b")), "aaaa \nbbbb");
  // Angle brackets come back as entities, so the tooltip shows the name literally instead of as
  // bold markup.
  const QString markup = FitToolTipText("<b>1</b>.jpg", font, width);
  EXPECT_TRUE(markup.contains("&lt;b&gt;1&lt;/b&gt;.jpg")) << markup.toStdString();
}
