// A window's design as a table of units. Both backends build their units from it, so the
// positions, captions, items and event bindings exist once.
#pragma once

#include <string>
#include <vector>

#include "platform/units.h"

namespace tvplat {

// An event of a unit bound to the application handler of that name.
struct EventBinding {
  EventKind kind;
  std::string handler;
};

enum class ToolButtonKind { Separator, CheckGroup, Plain };

struct ToolButtonSpec {
  ToolButtonKind kind = ToolButtonKind::Separator;
  std::string caption;  // GBK
  int group = 0;        // check group number; buttons of one group uncheck each other
  std::string image;    // name of the image the backend draws
};

struct StatusPartSpec {
  int width = 0;
  bool border = false;
  std::string text;  // GBK
};

struct UnitSpec {
  UnitType type = UnitType::Label;
  std::string name;         // GBK, as the design names it
  UnitId parent = kNoUnit;  // kNoUnit only for the window
  int page = -1;            // page of a Tab parent, else -1
  Rect rect;                // relative to the parent's client area; the window's is its outer size
  bool shown = true;
  std::string caption;             // GBK
  std::vector<std::string> items;  // combo box items, GBK
  std::vector<EventBinding> events;
  bool multiLine = false;  // edit boxes
  int pageCount = 0;       // tabs
  std::vector<ToolButtonSpec> tools;
  std::vector<StatusPartSpec> parts;
  std::string filter;  // open-file dialogs
};

struct WindowTemplate {
  std::vector<UnitSpec> units;  // units[0] is the window; a parent comes before its children
};

// Empty when the table is consistent, else what is wrong with it.
std::string CheckTemplate(const WindowTemplate& tpl);

}  // namespace tvplat
