#pragma once
// The dialog's controls as one table, read by one loop that makes and places them. The
// table's order is the order they are made in, and so their tab order.

#include <span>

enum class ControlKind {
  Static,  // a text beside or below other controls
  Edit,
  Digits,  // an edit that accepts digits only
  Button,
  Check,
  Combo,   // a drop-down list; its entries are in ComboItems
  List,    // the page list
  Status,  // the status line
};

// How a control takes the room of its line.
enum ControlFit : unsigned {
  kFitRow = 0,            // as its kind asks
  kFitWide = 1u << 0,     // takes the free width of its line, or of its grid column
  kFitGap = 1u << 1,      // set apart from what comes before it on its line
  kFitNarrow = 1u << 2,   // a button about as wide as a row is tall
  kFitTall = 1u << 3,     // fills the rows it spans
  kFitLarge = 1u << 4,    // a button taller than a row
};

// A group of controls, framed and titled, or (without a title) only placed together.
// Each side of the dialog stacks its groups in the table's order.
struct SControlGroup {
  const char16_t* title;  // null: no frame
  bool rightSide;
  int stretch;            // share of its side's free height
  int columnSpacing;      // between controls side by side
};

enum ControlGroupIndex { kGroupBind, kGroupConvert, kGroupInfo, kGroupHome, kGroupList, kGroupRun, kGroupCount };

// One control: its group, its cell in the group's grid, what it is and what it says.
// Controls that share a cell stand left to right in it, as one line.
struct SControlEntry {
  int group;
  int row, column;
  ControlKind kind;
  int id;                // 0: a static text, which no code reaches by id
  const char16_t* text;  // caption or text; null for edits, lists and the status line
  int columns = 1;
  unsigned fit = kFitRow;
  int rows = 1;
};

struct SComboItems {
  int id;
  const char16_t* items[3];  // index order: the index is the setting's value
};

std::span<const SControlGroup> ControlGroups();
std::span<const SControlEntry> ControlEntries();
std::span<const SComboItems> ComboItems();
