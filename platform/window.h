// Properties and operations that every unit has, and those of the window, the label, the
// tab, the toolbar and the status bar.
#pragma once

#include <string>

#include "platform/units.h"

namespace tvplat {

int UnitLeft(UnitId unit);
int UnitTop(UnitId unit);
// For the window its outer size; for other units their own size.
int UnitWidth(UnitId unit);
int UnitHeight(UnitId unit);
void MoveUnit(UnitId unit, int left, int top, int width, int height);
// On the window this hides or shows it together with its taskbar button.
bool UnitVisible(UnitId unit);
void SetUnitVisible(UnitId unit, bool visible);
// On the window this is its title (WindowTitle); on edit boxes their text.
std::string UnitCaption(UnitId unit);
void SetUnitCaption(UnitId unit, const std::string& caption);
void FocusUnit(UnitId unit);
// A disabled unit is greyed and takes no input.
bool UnitDisabled(UnitId unit);
void SetUnitDisabled(UnitId unit, bool disabled);

// A number that names the unit's live endpoint while the unit exists.
UnitHandle GetUnitHandle(UnitId unit);
// True when h names a live endpoint (a window of this or another running program).
bool IsWindow(UnitHandle h);

inline std::string WindowTitle(UnitId window) {
  return UnitCaption(window);
}
inline void SetWindowTitle(UnitId window, const std::string& t) {
  SetUnitCaption(window, t);
}

// Tab: writing the page shows that page's units and hides the other's.
int TabCurrentPage(UnitId tab);
void SetTabCurrentPage(UnitId tab, int page);

// Toolbar: positions from 0, separators counted; state 1 = checked.
constexpr int kButtonChecked = 1;
void AddButtonState(UnitId toolbar, int position, int state);
void RemoveButtonState(UnitId toolbar, int position, int state);
bool HasButtonState(UnitId toolbar, int position, int state);
// The tooltip of a toolbar button (not a separator).
void SetToolButtonTip(UnitId toolbar, int position, const std::string& tip);

// Status bar: parts from 0.
void SetPartText(UnitId statusBar, int part, const std::string& text);
std::string GetPartText(UnitId statusBar, int part);

}  // namespace tvplat
