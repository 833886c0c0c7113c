#pragma once
// The dialog's status line: one line of text that never widens the fixed frame. A
// text too long for it keeps its beginning and its last words; the path or name
// inside it gives way, shortened in its middle. The whole text is the tooltip.

#include <QLabel>
#include <QString>

class QFontMetrics;

// The text as it fits `width` pixels: unchanged when it fits; otherwise the arguments of
// a known status text are shortened in their middle, the longest first, and any other
// text (or one whose fixed words alone are too wide) in its own middle.
QString ElideStatusText(const QString& text, const QFontMetrics& metrics, int width);

class CStatusLine : public QLabel {
  Q_OBJECT

 public:
  explicit CStatusLine(QWidget* parent = nullptr);

  void SetFullText(const QString& text);
  const QString& FullText() const { return fullText_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void ShowFitted();

  QString fullText_;
};
