/*
 * Builds the layout record tree: AddItem makes a child owned by its parent's children vector.
 */
#include "app/dialog/AlignMan.h"

GAlignMan* GAlignMan::AddItem(GAlignMan* parent, QWidget* window, int mode, int a, int b, int c) {
  // A null parent adds nothing and gives null.
  if (!parent) return nullptr;
  auto item = std::make_unique<GAlignMan>();
  item->window = window;
  item->mode = mode;
  item->a = a;
  item->b = b;
  item->c = c;
  item->fixedB = 10;
  item->fixedC = 10;
  item->parent = parent;
  parent->children.push_back(std::move(item));
  return parent->children.back().get();
}
