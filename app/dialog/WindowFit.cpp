#include "app/dialog/WindowFit.h"

#include <algorithm>

SWindowFit FitWindow(const SWindowFitInput& in) {
  const QSize room = in.area.size().shrunkBy(in.frame).expandedTo(QSize(1, 1));
  QSize size = in.natural.boundedTo(room);
  if (size.height() < in.least.height()) size.setWidth(std::min(in.natural.width() + in.bars.width(), room.width()));
  if (size.width() < in.least.width())
    size.setHeight(std::min(in.natural.height() + in.bars.height(), room.height()));
  const QRect outer(in.frameTopLeft, size.grownBy(in.frame));
  const int x = std::max(in.area.left(), std::min(outer.left(), in.area.right() + 1 - outer.width()));
  const int y = std::max(in.area.top(), std::min(outer.top(), in.area.bottom() + 1 - outer.height()));
  return {size, QPoint(x, y)};
}
