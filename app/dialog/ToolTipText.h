#pragma once
// Tooltips that keep within the screen: a long text is broken into lines.

#include <QString>

class QFont;

// The text in lines no wider than `width` pixels, broken at spaces where it can and
// inside a word where a word alone is too wide (a long name without spaces); every
// character kept. Text that looks like markup comes back as markup that shows it as
// it is.
QString FitToolTipText(const QString& text, const QFont& font, int width);
