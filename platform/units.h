// The kinds of units a window template holds, the events they raise, and the ids and handles
// by which the application names them.
#pragma once

#include <cstdint>
#include <string>

namespace tvplat {

// Position of a unit in its window template; the window itself is unit 0.
using UnitId = int;
constexpr UnitId kNoUnit = -1;

// A native handle: a number that names the unit while it exists (see IsWindow).
using UnitHandle = int32_t;

enum class UnitType {
  Window,
  Button,
  CheckBox,
  ComboBox,
  EditBox,
  Label,
  TransLabel,
  GroupBox,
  Tab,
  ToolBar,
  StatusBar,
  EGrid,
  Timer,
  MediaPlay,
  CommonDlg,
};

enum class EventKind {
  WindowCreated,
  WindowResized,
  WindowDestroying,
  TrayIconEvent,  // a: click kind (TrayKind)
  ButtonClicked,
  CheckBoxClicked,       // raised after the mark changed
  ComboBoxSelChanged,    // the operator chose another item
  ComboBoxCloseUp,       // every close of the list, chosen or not
  ComboBoxDropDown,      // before the list opens
  ToolBarButtonClicked,  // a: 0-based position, separators counted
  LabelNotify,           // a, b: the two parameters of the message
  GridCursorChanged,
  GridEditBegun,
  GridEditEnded,
  GridListItemChosen,  // a: row, b: column, text: the item
  TimerElapsed,
};

struct EventArgs {
  int a = 0;
  int b = 0;
  std::string text;  // GBK
};

struct Rect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  bool operator==(const Rect&) const = default;
};

}  // namespace tvplat
