#include "app/dialog/ToolTipText.h"

#include <QFont>
#include <QStringList>
#include <QTextLayout>
#include <QTextOption>
#include <algorithm>

QString FitToolTipText(const QString& text, const QFont& font, int width) {
  QTextLayout layout(text, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  QStringList lines;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(std::max(width, 1));
    lines << text.mid(line.textStart(), line.textLength());
  }
  layout.endLayout();
  const QString fitted = lines.join(u'\n');
  // A tooltip takes text that looks like markup as markup: a page named "<b>1</b>.jpg"
  // is shown by its name. Kept preformatted, the lines stay as they were broken.
  if (Qt::mightBeRichText(fitted)) return Qt::convertFromPlainText(fitted, Qt::WhiteSpacePre);
  return fitted;
}
