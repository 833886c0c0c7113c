#include "app/dialog/StatusLine.h"

#include <QEvent>
#include <QFontMetrics>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <optional>
#include <vector>

#include "app/ConversionJob.h"
#include "app/PageList.h"
#include "app/StartChecks.h"

namespace {

constexpr char16_t kDoneBound[] = u"변환 완료: %s (%.1fsec)";
constexpr char16_t kDoneConverted[] = u"변환 완료: %.1fsec";

// Status texts whose "%s" parts (a path or a page name) are the ones to shorten, the
// longest first; "%d" and "%.1f" stand for numbers. A completion text with pages left
// out is tried before the one without, whose path part could swallow the rest.
const std::vector<QString>& StatusFormats() {
  static const std::vector<QString> formats = [] {
    std::vector<QString> list;
    for (const char16_t* f :
         {tomelet::kStatusTargetFailed, tomelet::kStatusStart, tomelet::kStatusPage, tomelet::kStatusOpenFailed,
          tomelet::kStatusSaveFailed, tomelet::kStatusTooLarge, tomelet::kStatusPageChanged,
          tomelet::kStatusArchiveTooDeep, tomelet::kStatusExtractNoSpace, tomelet::kStatusTempFolderFailed})
      list.push_back(QString::fromUtf16(f));
    const QString leftOut = QString::fromUtf16(tomelet::kLeftOutSuffix);
    list.push_back(QString::fromUtf16(kDoneBound) + leftOut);
    list.push_back(QString::fromUtf16(kDoneConverted) + leftOut);
    list.push_back(QString::fromUtf16(kDoneBound));
    return list;
  }();
  return formats;
}

// A format as an anchored pattern with each "%s" part as a capture.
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
    for (const QString& f : StatusFormats()) list.push_back(PatternOf(f));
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
    // The text as fixed pieces with the arguments between them.
    QStringList pieces, args;
    qsizetype at = 0;
    for (int k = 1; k <= m.lastCapturedIndex(); ++k) {
      pieces << text.mid(at, m.capturedStart(k) - at);
      args << m.captured(k);
      at = m.capturedEnd(k);
    }
    pieces << text.mid(at);
    // Every argument wider than `cap` pixels is shortened in its middle to that width;
    // null when one of them would keep too little to be recognised.
    auto shownWithCap = [&](int cap) -> std::optional<QString> {
      QString out = pieces[0];
      for (qsizetype k = 0; k < args.size(); ++k) {
        const QString arg = metrics.elidedText(args[k], Qt::ElideMiddle, cap);
        if (arg != args[k] && arg.size() < 3) return std::nullopt;
        out += arg + pieces[k + 1];
      }
      return out;
    };
    // The widest cap that fits: the longest names give way first, and alike.
    std::optional<QString> best;
    for (int low = 0, high = width; low <= high;) {
      const int cap = low + (high - low) / 2;
      const std::optional<QString> shown = shownWithCap(cap);
      if (!shown) {
        low = cap + 1;  // too narrow for a name: only a wider cap can do
      } else if (metrics.horizontalAdvance(*shown) <= width) {
        best = shown;
        low = cap + 1;
      } else {
        high = cap - 1;
      }
    }
    if (best) return *best;
    // Too little room even for the fixed words: the whole text gives way instead.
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
