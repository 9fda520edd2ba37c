#include "platform/runtime.h"

#include <cstdio>
#include <cstdlib>
#include <map>

#include "platform/clock.h"
#include "platform/controls.h"
#include "platform/grid.h"
#include "platform/message_box.h"
#include "platform/program.h"
#include "platform/skin.h"
#include "platform/timer.h"
#include "platform/tooltip.h"
#include "platform/tray.h"
#include "platform/window.h"

namespace tvplat {
namespace {

// Not owned: the pointer is never deleted here, so the backend has to outlive its use.
Runtime* g_runtime = nullptr;
WindowTemplate g_template;
// Keyed by the handler names in the template and searched at each dispatch, so a handler can be
// bound or replaced after the window is loaded.
std::map<std::string, EventHandler> g_handlers;
std::function<void()> g_exitCallback;

// The operator's input to another unit: the edit in progress ends before its handler runs, as
// a click elsewhere takes the focus from the editor. A toolbar button takes no focus, and a
// quick click (press and release in one go) is handled before the editor reports its close.
// Timers and the tray are not the operator's input at the grid and leave the editor open.
bool EndsAnEdit(EventKind kind) {
  switch (kind) {
    case EventKind::ButtonClicked:
    case EventKind::CheckBoxClicked:
    case EventKind::ComboBoxSelChanged:
    case EventKind::ComboBoxCloseUp:
    case EventKind::ComboBoxDropDown:
    case EventKind::ToolBarButtonClicked:
      return true;
    default:
      return false;
  }
}

void EndGridEdits() {
  for (size_t i = 0; i < g_template.units.size(); ++i)
    if (g_template.units[i].type == UnitType::EGrid) g_runtime->EndGridEdit(static_cast<UnitId>(i));
}

}  // namespace

void InstallRuntime(Runtime* runtime) {
  g_runtime = runtime;
}

// Ends the process when no backend is installed. DispatchEvent, EndProcess and
// ShowInternalFaultBox test the pointer themselves, since they also have to work without one.
Runtime& CurrentRuntime() {
  if (!g_runtime) {
    std::fputs("tollvane: no platform runtime installed\n", stderr);
    std::abort();
  }
  return *g_runtime;
}

const WindowTemplate& LoadedTemplate() {
  return g_template;
}

void BindHandler(const std::string& name, EventHandler handler) {
  g_handlers[name] = std::move(handler);
}
void ClearHandlers() {
  g_handlers.clear();
}

void DispatchEvent(UnitId unit, EventKind kind, const EventArgs& args) {
  if (unit < 0 || unit >= static_cast<int>(g_template.units.size())) return;
  if (g_runtime && EndsAnEdit(kind)) EndGridEdits();
  if (g_runtime) g_runtime->BeforeEvent(unit, kind);
  for (const EventBinding& b : g_template.units[unit].events) {
    if (b.kind != kind) continue;
    auto it = g_handlers.find(b.handler);
    if (it != g_handlers.end() && it->second) {
      EventHandler h = it->second;  // a handler may rebind itself
      h(args);
    }
  }
}

// Both indexes must come from the loaded template, as they are used unchecked. In a check group
// the clicked button ends up checked and the others unchecked: with positions 0 to 2 in one group,
// a click on 2 clears 0 and 1 and sets 2, even if 2 was already checked. This precedes the event,
// so the handler reads the new states.
void ToolButtonClicked(UnitId toolbar, int position) {
  const std::vector<ToolButtonSpec>& tools = g_template.units[toolbar].tools;
  const ToolButtonSpec& clicked = tools[position];
  if (clicked.kind == ToolButtonKind::CheckGroup) {
    for (size_t i = 0; i < tools.size(); ++i)
      if (tools[i].kind == ToolButtonKind::CheckGroup && tools[i].group == clicked.group)
        CurrentRuntime().SetButtonState(toolbar, static_cast<int>(i), kButtonChecked,
                                        static_cast<int>(i) == position);
  }
  DispatchEvent(toolbar, EventKind::ToolBarButtonClicked, EventArgs{position, 0, {}});
}

void RuntimeStart() {
  CurrentRuntime().Start();
}

bool LoadStartWindow(const WindowTemplate& tpl) {
  if (!CheckTemplate(tpl).empty()) return false;
  // Stored before the build, because events are resolved against this copy and the backend is
  // handed a reference to it.
  g_template = tpl;
  Runtime& rt = CurrentRuntime();
  if (!rt.BuildWindow(g_template)) return false;
  DispatchEvent(0, EventKind::WindowCreated);
  // The creation handler may already have closed the window, so its existence is tested again
  // before each further step; the result is true even then.
  if (rt.WindowExists()) DispatchEvent(0, EventKind::WindowResized);
  if (rt.WindowExists()) rt.SetUnitVisible(0, true);
  return true;
}

void RunMessageLoop() {
  CurrentRuntime().RunLoop();
}

void SetExitCallback(std::function<void()> callback) {
  g_exitCallback = std::move(callback);
}
void RunExitCallback() {
  // Taken out before it runs, so a nested call finds nothing to run and the callback may register
  // a successor. A moved-from function has no specified state, hence the explicit reset.
  auto cb = std::move(g_exitCallback);
  g_exitCallback = nullptr;
  if (cb) cb();
}

// Output is flushed first because the backend's own ending need not return; std::exit covers the
// case where it does or none is installed.
void EndProcess(int code) {
  std::fflush(nullptr);
  if (g_runtime) g_runtime->EndProcess(code);
  std::exit(code);
}

// Clock
DateTime GetNow() {
  return CurrentRuntime().Now();
}
void Delay(int ms) {
  if (ms > 0) CurrentRuntime().Delay(ms);
}

// Any unit
int UnitLeft(UnitId u) {
  return CurrentRuntime().UnitRect(u).left;
}
int UnitTop(UnitId u) {
  return CurrentRuntime().UnitRect(u).top;
}
int UnitWidth(UnitId u) {
  return CurrentRuntime().UnitRect(u).width;
}
int UnitHeight(UnitId u) {
  return CurrentRuntime().UnitRect(u).height;
}
// A negative width or height becomes 0, while the position may be negative.
void MoveUnit(UnitId u, int l, int t, int w, int h) {
  CurrentRuntime().MoveUnit(u, Rect{l, t, w < 0 ? 0 : w, h < 0 ? 0 : h});
}
bool UnitVisible(UnitId u) {
  return CurrentRuntime().UnitVisible(u);
}
void SetUnitVisible(UnitId u, bool v) {
  CurrentRuntime().SetUnitVisible(u, v);
}
std::string UnitCaption(UnitId u) {
  return CurrentRuntime().UnitCaption(u);
}
void SetUnitCaption(UnitId u, const std::string& c) {
  CurrentRuntime().SetUnitCaption(u, c);
}
void FocusUnit(UnitId u) {
  CurrentRuntime().FocusUnit(u);
}
bool UnitDisabled(UnitId u) {
  return CurrentRuntime().UnitDisabled(u);
}
void SetUnitDisabled(UnitId u, bool d) {
  CurrentRuntime().SetUnitDisabled(u, d);
}
void SetBackColour(UnitId u, uint32_t colour) {
  CurrentRuntime().SetBackColour(u, colour);
}
void SetXpStyle(int theme) {
  if (theme >= kThemeNone && theme <= kThemeSilver) CurrentRuntime().SetXpStyle(theme);
}
UnitHandle GetUnitHandle(UnitId u) {
  return CurrentRuntime().GetUnitHandle(u);
}
bool IsWindow(UnitHandle h) {
  return h != 0 && CurrentRuntime().IsWindow(h);
}

int TabCurrentPage(UnitId tab) {
  return CurrentRuntime().TabCurrentPage(tab);
}
void SetTabCurrentPage(UnitId tab, int page) {
  CurrentRuntime().SetTabCurrentPage(tab, page);
}
void AddButtonState(UnitId tb, int pos, int state) {
  CurrentRuntime().SetButtonState(tb, pos, state, true);
}
void RemoveButtonState(UnitId tb, int pos, int state) {
  CurrentRuntime().SetButtonState(tb, pos, state, false);
}
bool HasButtonState(UnitId tb, int pos, int state) {
  return CurrentRuntime().ButtonState(tb, pos, state);
}
void SetToolButtonTip(UnitId tb, int pos, const std::string& tip) {
  CurrentRuntime().SetButtonTip(tb, pos, tip);
}
void SetPartText(UnitId bar, int part, const std::string& text) {
  CurrentRuntime().SetPartText(bar, part, text);
}
std::string GetPartText(UnitId bar, int part) {
  return CurrentRuntime().PartText(bar, part);
}

// Check box, combo box
bool CheckBoxChecked(UnitId b) {
  return CurrentRuntime().CheckBoxChecked(b);
}
void SetCheckBoxChecked(UnitId b, bool c) {
  CurrentRuntime().SetCheckBoxChecked(b, c);
}
int ComboBoxCurrentIndex(UnitId b) {
  return CurrentRuntime().ComboIndex(b);
}
// An index past the end selects the last item and one below -1 becomes -1: with 5 items, 9 gives 4
// and -7 gives -1. An empty list is left alone.
void SetComboBoxCurrentIndex(UnitId b, int index) {
  Runtime& rt = CurrentRuntime();
  int n = rt.ComboCount(b);
  if (n == 0) return;
  if (index >= n) index = n - 1;
  if (index < -1) index = -1;
  rt.SetComboIndex(b, index);
}
int ComboItemCount(UnitId b) {
  return CurrentRuntime().ComboCount(b);
}
std::string ComboGetItemText(UnitId b, int index) {
  Runtime& rt = CurrentRuntime();
  if (index < 0 || index >= rt.ComboCount(b)) return {};
  return rt.ComboItem(b, index);
}
void ComboAddItem(UnitId b, const std::string& text) {
  CurrentRuntime().ComboAdd(b, text);
}
void ComboClear(UnitId b) {
  CurrentRuntime().ComboClear(b);
}

// Grid
int GridRowCount(UnitId g) {
  return CurrentRuntime().GridRows(g);
}
void SetGridRowCount(UnitId g, int n) {
  CurrentRuntime().SetGridRows(g, n < 1 ? 1 : n);
}
int GridColumnCount(UnitId g) {
  return CurrentRuntime().GridColumns(g);
}
void SetGridColumnCount(UnitId g, int n) {
  CurrentRuntime().SetGridColumns(g, n < 1 ? 1 : n);
}
void SetColumnWidth(UnitId g, int c, int w) {
  Runtime& rt = CurrentRuntime();
  if (c >= 0 && c < rt.GridColumns(g) && w >= 0) rt.SetColumnWidth(g, c, w);
}
void SetCellAlignment(UnitId g, int r0, int c0, int r1, int c1, int mode) {
  Runtime& rt = CurrentRuntime();
  if (mode < kAlignLeft || mode > kAlignRight) return;
  int rows = rt.GridRows(g), cols = rt.GridColumns(g);
  for (int r = r0 < 0 ? 0 : r0; r <= r1 && r < rows; ++r)
    for (int c = c0 < 0 ? 0 : c0; c <= c1 && c < cols; ++c) rt.SetCellAlignment(g, r, c, mode);
}
static bool InGrid(Runtime& rt, UnitId g, int r, int c) {
  return r >= 0 && c >= 0 && r < rt.GridRows(g) && c < rt.GridColumns(g);
}
void SetCellData(UnitId g, int r, int c, const std::string& text) {
  Runtime& rt = CurrentRuntime();
  if (InGrid(rt, g, r, c)) rt.SetCell(g, r, c, text);
}
std::string GetCellData(UnitId g, int r, int c) {
  Runtime& rt = CurrentRuntime();
  return InGrid(rt, g, r, c) ? rt.Cell(g, r, c) : std::string();
}
int GetCursorRow(UnitId g) {
  return CurrentRuntime().CursorRow(g);
}
int GetCursorColumn(UnitId g) {
  return CurrentRuntime().CursorColumn(g);
}
void SetCursorCell(UnitId g, int r, int c) {
  Runtime& rt = CurrentRuntime();
  // Only data cells take the focus.
  if (r < 1 || c < 1 || !InGrid(rt, g, r, c)) return;
  if (rt.CursorRow(g) == r && rt.CursorColumn(g) == c) return;
  rt.SetCursor(g, r, c);
  DispatchEvent(g, EventKind::GridCursorChanged);
}
void SetColumnType(UnitId g, int c, int kind) {
  CurrentRuntime().SetColumnType(g, c, kind);
}
void AddListItem(UnitId g, const std::string& text) {
  CurrentRuntime().AddListItem(g, text);
}
void EndGridEdit(UnitId g) {
  CurrentRuntime().EndGridEdit(g);
}

// Timer
int TimerPeriod(UnitId t) {
  return CurrentRuntime().TimerPeriod(t);
}
void SetTimerPeriod(UnitId t, int ms) {
  Runtime& rt = CurrentRuntime();
  if (ms < 0) ms = 0;
  // Setting the same period again doesn't reach the backend, so it can't disturb a running timer;
  // negative values have become 0 by now.
  if (rt.TimerPeriod(t) == ms) return;
  rt.SetTimerPeriod(t, ms);
}

// Shell services
const std::string& DefaultBoxTitle() {
  static const std::string title = "信息：";
  return title;
}
int ShowMessageBox(const std::string& text, int flags) {
  return CurrentRuntime().MessageBox(text, flags, DefaultBoxTitle());
}
int ShowMessageBox(const std::string& text, int flags, const std::string& title) {
  return CurrentRuntime().MessageBox(text, flags, title);
}
// Does nothing without a backend, so that reporting a fault doesn't itself abort in
// CurrentRuntime.
void ShowInternalFaultBox(const std::string& message) {
  if (g_runtime) g_runtime->FaultBox(message);
}
void AddTooltip(UnitHandle unit, const std::string& text, bool balloon, bool centred) {
  CurrentRuntime().AddTooltip(unit, text, balloon, centred);
}
void SetTrayIcon(UnitId window, const std::string& tip) {
  CurrentRuntime().SetTrayIcon(window, tip);
}

}  // namespace tvplat
