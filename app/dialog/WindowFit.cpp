#include "app/dialog/WindowFit.h"

#include <QtGlobal>
#include <algorithm>
#include <cmath>

namespace {

// Keeps a product that is a whole number from rounding past it in floating point.
constexpr double kSlack = 1e-9;

// The window system rounds each logical offset and length to device pixels and back on
// its own, so at a fractional scale one logical value stands for one or two device
// values (911 logical pixels at 150% for 1366 or 1367 device pixels): the device value
// of a logical one, and the fewest and the most device pixels it stands for.
int Device(int logical, double scale) { return qRound(logical * scale); }
int FewestDevice(int logical, double scale) { return int(std::ceil((logical - 0.5) * scale - kSlack)); }
int MostDevice(int logical, double scale) { return int(std::ceil((logical + 0.5) * scale - kSlack)) - 1; }

// The largest logical value that comes to at most `device` pixels, and the smallest that
// comes to at least that many.
int LogicalAtMost(int device, double scale) {
  int n = int(std::floor((device + 0.5) / scale));
  while (Device(n, scale) > device) --n;
  while (Device(n + 1, scale) <= device) ++n;
  return n;
}
int LogicalAtLeast(int device, double scale) {
  int n = int(std::ceil((device - 0.5) / scale));
  while (Device(n, scale) < device) ++n;
  while (Device(n - 1, scale) >= device) --n;
  return n;
}

// One direction of the fit, in device pixels from the screen's corner: the free stretch
// that surely lies inside the area, and the frame's two sides at their widest.
struct SAxis {
  int areaStart, areaEnd;  // end exclusive
  int frameBefore, frameAfter;
};

SAxis DeviceAxis(int areaStart, int areaLength, int frameBefore, int frameAfter, double scale) {
  SAxis a;
  a.areaStart = MostDevice(areaStart, scale);
  a.areaEnd = std::max(0, FewestDevice(areaStart, scale)) + FewestDevice(areaLength, scale);
  a.frameBefore = MostDevice(frameBefore, scale);
  a.frameAfter = MostDevice(frameAfter, scale);
  return a;
}

// The logical length whose device length leaves room for the frame inside the area.
int Room(const SAxis& a, double scale) {
  return std::max(1, LogicalAtMost(a.areaEnd - a.areaStart - a.frameBefore - a.frameAfter, scale));
}

// The frame's logical start (from the screen's corner) nearest to `start` at which the
// frame lies inside the area; where the area is too short, the frame's start stays in
// it. The frame is placed by its own start, and the window system puts the window's
// inside its sides further on.
int Place(const SAxis& a, int start, int length, double scale) {
  const int last = a.areaEnd - a.frameBefore - Device(length, scale) - a.frameAfter;
  if (Device(start, scale) > last) start = LogicalAtMost(last, scale);
  if (Device(start, scale) < a.areaStart) start = LogicalAtLeast(a.areaStart, scale);
  return start;
}

}  // namespace

SWindowFit FitWindow(const SWindowFitInput& in) {
  const double s = in.scale > 0 ? in.scale : 1.0;
  const QPoint area = in.area.topLeft() - in.origin;
  const SAxis across = DeviceAxis(area.x(), in.area.width(), in.frame.left(), in.frame.right(), s);
  const SAxis down = DeviceAxis(area.y(), in.area.height(), in.frame.top(), in.frame.bottom(), s);

  const QSize room(Room(across, s), Room(down, s));
  QSize size = in.natural.boundedTo(room);
  if (size.height() < in.least.height()) size.setWidth(std::min(in.natural.width() + in.bars.width(), room.width()));
  if (size.width() < in.least.width())
    size.setHeight(std::min(in.natural.height() + in.bars.height(), room.height()));

  const QPoint from = in.frameTopLeft - in.origin;
  const QPoint placed(Place(across, from.x(), size.width(), s), Place(down, from.y(), size.height(), s));
  return {size, placed + in.origin};
}
