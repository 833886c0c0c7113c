#pragma once
// A tree of layout records: which widget is aligned how inside its parent. The dialog
// has a fixed size, so nothing lays it out from these records; they are kept so the
// dialog's set-up reads as it was designed.

#include <memory>
#include <vector>

class QWidget;

class GAlignMan {
 public:
  GAlignMan() = default;
  virtual ~GAlignMan() = default;
  GAlignMan(const GAlignMan&) = delete;
  GAlignMan& operator=(const GAlignMan&) = delete;

  // Adds a child item of `parent` for `window` (may be null) and returns it; the
  // parent owns it.
  static GAlignMan* AddItem(GAlignMan* parent, QWidget* window, int mode, int a, int b, int c);

  QWidget* window = nullptr;
  bool isRoot = false;
  int mode = 6;
  int a = 0, b = 0, c = 0;
  int fixedB = 0, fixedC = 0;
  GAlignMan* parent = nullptr;
  std::vector<std::unique_ptr<GAlignMan>> children;
};
