#include "app/dialog/StatusLine.h"

#include <QEvent>
#include <QFontMetrics>
#include <QRegularExpression>
#include <algorithm>
#include <vector>

#include "app/ConversionJob.h"
#include "app/PageList.h"

namespace {

// Status texts whose "%s" part (a path or a page name) is the one to shorten; "%d" and
// "%.1f" stand for numbers. The last one is the completion text of a bound book.
const char16_t* const kStatusFormats[] = {
    tomelet::kStatusTargetFailed,   tomelet::kStatusStart,          tomelet::kStatusPage,
    tomelet::kStatusOpenFailed,     tomelet::kStatusSaveFailed,     tomelet::kStatusTooLarge,
    tomelet::kStatusArchiveTooDeep, tomelet::kStatusExtractNoSpace, u"변환 완료: %s (%.1fsec)",
};

// A format as an anchored pattern with the "%s" part as its one capture.
QRegularExpression PatternOf(const QString& format) {
  static const QRegularExpression placeholder(QStringLiteral("%(s|d|\\.1f)"));
  QString pattern = QStringLiteral("^");
  qsizetype at = 0;
  for (auto it = placeholder.globalMatch(format); it.hasNext();) {
    const auto m = it.next();
    pattern += QRegularExpression::escape(format.mid(at, m.capturedStart() - at));
    const QString kind = m.captured(1);
    pattern += kind == u's' ? QStringLiteral("(.+)") : QStringLiteral("-?[0-9]+(?:\\.[0-9]+)?");
    at = m.capturedEnd();
  }
  pattern += QRegularExpression::escape(format.mid(at)) + u'$';
  return QRegularExpression(pattern, QRegularExpression::DotMatchesEverythingOption);
}

const std::vector<QRegularExpression>& Patterns() {
  static const std::vector<QRegularExpression> patterns = [] {
    std::vector<QRegularExpression> list;
    for (const char16_t* f : kStatusFormats) list.push_back(PatternOf(QString::fromUtf16(f)));
    return list;
  }();
  return patterns;
}

}  // namespace

QString ElideStatusText(const QString& text, const QFontMetrics& metrics, int width) {
  if (metrics.horizontalAdvance(text) <= width) return text;
  for (const QRegularExpression& pattern : Patterns()) {
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch()) continue;
    const QString before = text.left(m.capturedStart(1));
    const QString after = text.mid(m.capturedEnd(1));
    // The pieces measured apart may come out a pixel narrower than joined.
    for (int room = width - metrics.horizontalAdvance(before + after);; room -= 2) {
      const QString arg = metrics.elidedText(m.captured(1), Qt::ElideMiddle, room);
      // Too little room to show anything of the argument: the whole text gives way instead.
      if (arg.size() < 3) break;
      const QString shown = before + arg + after;
      if (metrics.horizontalAdvance(shown) <= width) return shown;
    }
    break;
  }
  return metrics.elidedText(text, Qt::ElideMiddle, width);
}

CStatusLine::CStatusLine(QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  setIndent(0);
  setMargin(2);
  // The frame decides the width; a long text never asks for more.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void CStatusLine::SetFullText(const QString& text) {
  fullText_ = text;
  setToolTip(text);
  ShowFitted();
}

void CStatusLine::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  ShowFitted();
}

void CStatusLine::changeEvent(QEvent* event) {
  QLabel::changeEvent(event);
  if (event->type() == QEvent::FontChange) ShowFitted();
}

void CStatusLine::ShowFitted() {
  const int room = contentsRect().width() - 2 * margin();
  setText(ElideStatusText(fullText_, fontMetrics(), std::max(room, 0)));
}
