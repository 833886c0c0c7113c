#pragma once
// The size and place of the dialog's fixed frame on a screen, worked out from the room
// the controls ask for, the screen's free area and the window system's frame.

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

struct SWindowFitInput {
  QSize natural;        // what the controls ask for
  QSize least;          // the least they can be squeezed to
  QSize bars;           // the width of a scroll bar down the side, the height of one across
  QRect area;           // the screen's free area (without panels)
  QMargins frame;       // the window system's frame around the window
  QPoint frameTopLeft;  // where the frame stands now
  // Device pixels to a logical one, and the screen's top-left corner, which both count
  // alike: the logical values above are rounded from device pixels around that corner.
  double scale = 1.0;
  QPoint origin;
};

struct SWindowFit {
  QSize size;           // the window's inside
  QPoint frameTopLeft;  // the frame's place, moved in from an edge of the area it crosses
};

// The size the controls ask for, as far as the area takes it with the frame around it.
// What does not fit scrolls; a scroll bar takes its room from the other side, which
// grows for it where the area allows. The frame, placed by its top-left corner, lies
// inside the area in device pixels too, whichever device pixels the rounded logical
// area and frame stand for.
SWindowFit FitWindow(const SWindowFitInput& in);
