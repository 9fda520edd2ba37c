/*
 * Holds the window as plain records in memory and lets a test script play the operator.
 * BuildWindow fills units_, indexed by unit id, and sets built_; clicks and timers raise events
 * only while that is set. The operator methods change a unit's record and send the matching events
 * through Dispatch, whereas the plain setters change the record silently. Time is the counter
 * nowMs_, which Delay and RunFor move, as does Now by readStepMs_; timers fire only inside RunFor.
 * CloseWindow raises the last window event and clears built_, but leaves the records readable.
 */
#include "platform/sim/sim_runtime.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform/endpoint.h"
#include "platform/files.h"
#include "platform/grid.h"
#include "platform/message_box.h"
#include "platform/program.h"
#include "platform/tray.h"

namespace tvplat::sim {
namespace {

std::unique_ptr<SimRuntime> g_installed;

}  // namespace

SimRuntime::SimRuntime() {
  // A fixed start, so that dates and times come out the same in every run.
  SetNow(DateTime{2024, 9, 2, 8, 0, 0});
}
SimRuntime::~SimRuntime() = default;

SimRuntime& SimRuntime::Install() {
  auto rt = std::make_unique<SimRuntime>();
  // The new runtime is installed before the assignment below destroys the previous one, so the
  // platform calls are not left pointing at a destroyed object. References from an earlier Install
  // end there.
  InstallRuntime(rt.get());
  g_installed = std::move(rt);
  return *g_installed;
}

SimUnit& SimRuntime::U(UnitId id) {
  // A wrong id stops the test at once instead of reading outside units_. The returned reference
  // points into units_ and holds only until BuildWindow refills it.
  if (id < 0 || id >= static_cast<int>(units_.size())) {
    std::fprintf(stderr, "sim: no unit %d\n", id);
    std::abort();
  }
  return units_[id];
}

void SimRuntime::Dispatch(UnitId unit, EventKind kind, const EventArgs& args) {
  DispatchEvent(unit, kind, args);
}

void SimRuntime::Start() {
  // A failed change of directory is only reported; the program goes on in the directory it had.
  if (!runFolder_.empty() && ::chdir(runFolder_.c_str()) != 0) {
    std::perror("sim: run directory");
  }
  SetProgramLocation(runFolder_, "tollvane");
}

bool SimRuntime::BuildWindow(const WindowTemplate& tpl) {
  // A forced failure leaves the earlier units and built_ as they were.
  if (failBuild_) return false;
  units_.clear();
  for (const UnitSpec& s : tpl.units) {
    SimUnit u;
    u.type = s.type;
    u.parent = s.parent;
    u.page = s.page;
    u.rect = s.rect;
    u.visible = s.type == UnitType::Window ? false : s.shown;
    u.caption = s.caption;
    u.items = s.items;
    // Separators get a flag too, so a position means the same here and in the template's tools.
    u.toolChecked.assign(s.tools.size(), false);
    for (const StatusPartSpec& p : s.parts) u.parts.push_back(p.text);
    units_.push_back(std::move(u));
  }
  built_ = true;
  return true;
}

void SimRuntime::RunLoop() {
  if (loopScript_) {
    // Called through a copy, so the running function stays alive even if loopScript_ is replaced
    // meanwhile.
    auto script = loopScript_;
    script(*this);
  }
  if (built_) CloseWindow();
}

void SimRuntime::EndProcess(int code) {
  std::fflush(nullptr);
  std::exit(code);
}

DateTime SimRuntime::Now() {
  const DateTime t = CivilFromMilliseconds(WallMs());
  // The step is added after t is worked out, so a read reports the time before its own step.
  nowMs_ += readStepMs_;
  return t;
}

// No timer fires in here. One that falls due meanwhile waits for RunFor, which fires it once,
// however many periods have passed.
void SimRuntime::Delay(int ms) {
  nowMs_ += ms;
  delayedMs_ += ms;
}

void SimRuntime::RunFor(int ms) {
  // Each round fires the earliest timer due up to and including end: a period of 1000 armed at 0
  // fires three times in RunFor(3000). built_ is tested again each round because a handler may
  // close the window.
  const int64_t end = nowMs_ + ms;
  while (built_) {
    UnitId next = kNoUnit;
    int64_t due = 0;
    for (size_t i = 0; i < units_.size(); ++i) {
      const SimUnit& u = units_[i];
      if (u.type != UnitType::Timer || u.period <= 0 || u.nextDue > end) continue;
      // Of two timers due at the same moment, the one armed earlier goes first, which keeps the
      // order of events repeatable.
      if (next == kNoUnit || u.nextDue < due ||
          (u.nextDue == due && u.armOrder < units_[next].armOrder)) {
        next = static_cast<UnitId>(i);
        due = u.nextDue;
      }
    }
    if (next == kNoUnit) break;
    if (due > nowMs_) nowMs_ = due;
    // Due points that passed while a handler ran are not kept: the next one lies ahead.
    SimUnit& t = units_[next];
    // With period 100, due 200 and the time now 450, the timer fires once and n goes 300, 400,
    // 500. The result is stored before Dispatch, so a handler that stops or re-arms the timer has
    // the last word.
    int64_t n = t.nextDue;
    while (n <= nowMs_) n += t.period;
    t.nextDue = n;
    Dispatch(next, EventKind::TimerElapsed);
  }
  // A Delay in a handler may have carried the time past end; it is not turned back.
  if (nowMs_ < end) nowMs_ = end;
}

void SimRuntime::Raise(UnitId unit, EventKind kind, const EventArgs& args) {
  if (built_) Dispatch(unit, kind, args);
}

void SimRuntime::ClickButton(UnitId button) {
  Raise(button, EventKind::ButtonClicked);
}

void SimRuntime::ClickCheckBox(UnitId box) {
  if (!built_) return;
  // The mark flips before the event, so the handler already reads the new state.
  U(box).checked = !U(box).checked;
  Dispatch(box, EventKind::CheckBoxClicked);
}

void SimRuntime::ChooseComboItem(UnitId box, int index) {
  if (!built_) return;
  Dispatch(box, EventKind::ComboBoxDropDown);
  // Looked up only after the drop-down event, whose handler may refill the list: the index is
  // checked against the list as it then stands. An index outside it, or the one already chosen,
  // gives no ComboBoxSelChanged, but the list still closes up.
  SimUnit& u = U(box);
  bool changed = false;
  if (index >= 0 && index < static_cast<int>(u.items.size()) && index != u.index) {
    u.index = index;
    changed = true;
  }
  if (changed) Dispatch(box, EventKind::ComboBoxSelChanged);
  Dispatch(box, EventKind::ComboBoxCloseUp);
}

void SimRuntime::ClickToolButton(UnitId toolbar, int position) {
  if (!built_) return;
  const auto& tools = LoadedTemplate().units[toolbar].tools;
  if (position < 0 || position >= static_cast<int>(tools.size())) return;
  if (tools[position].kind != ToolButtonKind::Separator) ToolButtonClicked(toolbar, position);
}

void SimRuntime::ClickTray(TrayClick click) {
  if (!built_ || !trayShown_) return;
  std::vector<int> kinds;
  switch (click) {
    case TrayClick::Left:
      kinds = {kTrayLeftUp};
      break;
    case TrayClick::Double:
      // A handler of the single click sees a double click as two clicks around the double one.
      kinds = {kTrayLeftUp, kTrayLeftDouble, kTrayLeftUp};
      break;
    case TrayClick::Right:
      kinds = {kTrayRightUp};
      break;
  }
  // Raise tests built_ for each event, so when a handler closes the window the rest are dropped.
  for (int k : kinds) Raise(0, EventKind::TrayIconEvent, EventArgs{k, 0, {}});
}

void SimRuntime::SendLabelMessage(UnitId label, int message, int first, int second) {
  if (message == kLabelToggleMessage)
    Raise(label, EventKind::LabelNotify, EventArgs{first, second, {}});
}

void SimRuntime::CloseWindow() {
  // destroying_ stops a handler of WindowDestroying from closing the window a second time. built_
  // stays set until that handler returns, so the window still exists for it.
  if (!built_ || destroying_) return;
  destroying_ = true;
  Dispatch(0, EventKind::WindowDestroying);
  destroying_ = false;
  built_ = false;
  trayShown_ = false;
  for (SimUnit& u : units_) u.period = 0;
}

Rect SimRuntime::UnitRect(UnitId unit) {
  return U(unit).rect;
}
void SimRuntime::MoveUnit(UnitId unit, const Rect& r) {
  if (U(unit).type == UnitType::Window) return;  // fixed size, centred
  U(unit).rect = r;
}

bool SimRuntime::Shown(UnitId unit) const {
  const SimUnit& u = units_[unit];
  // The unit's own flag and its tab's page must both agree: a unit of page 1 with its flag set is
  // not shown while page 0 is current, and appears once the page changes.
  if (!u.visible) return false;
  if (u.parent != kNoUnit && units_[u.parent].type == UnitType::Tab &&
      units_[u.parent].currentPage != u.page)
    return false;
  return true;
}

bool SimRuntime::UnitVisible(UnitId unit) {
  // Unlike the other unit calls, this one answers false for an unknown id instead of aborting.
  return unit >= 0 && unit < (int)units_.size() && Shown(unit);
}
void SimRuntime::SetUnitVisible(UnitId unit, bool visible) {
  U(unit).visible = visible;
}
std::string SimRuntime::UnitCaption(UnitId unit) {
  return U(unit).caption;
}
void SimRuntime::SetUnitCaption(UnitId unit, const std::string& c) {
  U(unit).caption = c;
}
// Any unit taking the focus takes it from an open grid editor.
void SimRuntime::FocusUnit(UnitId unit) {
  CloseEditors();
}

void SimRuntime::CloseEditor(UnitId grid, bool store) {
  SimUnit& u = U(grid);
  if (!u.editing) return;
  // Cleared before the event, so a handler that moves the cursor or opens a box does not end the
  // same edit twice. The text is stored before the event too, so the handler reads the new cell;
  // after a cancel it gets the same event but finds the old text.
  u.editing = false;
  if (store) u.cells[{u.editRow, u.editColumn}] = u.editorText;
  Dispatch(grid, EventKind::GridEditEnded);
}

void SimRuntime::CloseEditors() {
  for (size_t i = 0; i < units_.size(); ++i)
    if (units_[i].editing) CloseEditor(static_cast<UnitId>(i), true);
}

void SimRuntime::BeginEdit(UnitId grid, int row, int column) {
  if (!built_) return;
  SetCursorCell(grid, row, column);
  SimUnit& u = U(grid);
  // A handler may have sent the cursor elsewhere during the move; then no editor opens.
  if (u.cursorRow != row || u.cursorColumn != column) return;
  u.editing = true;
  u.editRow = row;
  u.editColumn = column;
  u.editorText = Cell(grid, row, column);
  Dispatch(grid, EventKind::GridEditBegun);
}

void SimRuntime::TypeInEditor(UnitId grid, const std::string& text) {
  if (U(grid).editing) U(grid).editorText = text;
}

void SimRuntime::ChooseListItem(UnitId grid, const std::string& item) {
  SimUnit& u = U(grid);
  if (!u.editing) return;
  auto type = u.columnTypes.find(u.editColumn);
  if (type == u.columnTypes.end() || type->second != 4) return;
  // Only the editor's text changes here; the cell gets it when the editor closes with store set.
  u.editorText = item;
  Dispatch(grid, EventKind::GridListItemChosen, EventArgs{u.editRow, u.editColumn, item});
}

void SimRuntime::CancelEdit(UnitId grid) {
  CloseEditor(grid, false);
}

UnitHandle SimRuntime::GetUnitHandle(UnitId unit) {
  return MakeUnitHandle(unit);
}
bool SimRuntime::IsWindow(UnitHandle h) {
  // Once the window is closed no handle counts as a window, although units_ still holds the
  // records.
  return built_ && UnitOfHandle(h, static_cast<int>(units_.size())) != kNoUnit;
}

int SimRuntime::TabCurrentPage(UnitId tab) {
  return U(tab).currentPage;
}
void SimRuntime::SetTabCurrentPage(UnitId tab, int page) {
  if (page >= 0 && page < LoadedTemplate().units[tab].pageCount) U(tab).currentPage = page;
}

bool SimRuntime::ButtonState(UnitId tb, int pos, int state) {
  const SimUnit& u = U(tb);
  // State 1 is the only one kept; a query for another state, or for a position outside the
  // toolbar, reads as off.
  return state == 1 && pos >= 0 && pos < (int)u.toolChecked.size() && u.toolChecked[pos];
}
void SimRuntime::SetButtonTip(UnitId tb, int pos, const std::string& tip) {
  U(tb).toolTips[pos] = tip;
}

void SimRuntime::SetButtonState(UnitId tb, int pos, int state, bool on) {
  SimUnit& u = U(tb);
  const auto& tools = LoadedTemplate().units[tb].tools;
  if (state != 1 || pos < 0 || pos >= (int)u.toolChecked.size()) return;
  // Other kinds of button hold no state, so a request to set one is ignored.
  if (tools[pos].kind != ToolButtonKind::CheckGroup) return;
  u.toolChecked[pos] = on;
}

void SimRuntime::SetPartText(UnitId bar, int part, const std::string& text) {
  SimUnit& u = U(bar);
  if (part >= 0 && part < (int)u.parts.size()) u.parts[part] = text;
}
std::string SimRuntime::PartText(UnitId bar, int part) {
  SimUnit& u = U(bar);
  return part >= 0 && part < (int)u.parts.size() ? u.parts[part] : std::string();
}

bool SimRuntime::CheckBoxChecked(UnitId box) {
  return U(box).checked;
}
void SimRuntime::SetCheckBoxChecked(UnitId box, bool c) {
  U(box).checked = c;
}
int SimRuntime::ComboIndex(UnitId box) {
  return U(box).index;
}
void SimRuntime::SetComboIndex(UnitId box, int index) {
  U(box).index = index;
}
int SimRuntime::ComboCount(UnitId box) {
  return static_cast<int>(U(box).items.size());
}
std::string SimRuntime::ComboItem(UnitId box, int index) {
  // at() throws std::out_of_range for an index outside the list.
  return U(box).items.at(index);
}
void SimRuntime::ComboAdd(UnitId box, const std::string& text) {
  U(box).items.push_back(text);
}
void SimRuntime::ComboClear(UnitId box) {
  U(box).items.clear();
  U(box).index = -1;
}

int SimRuntime::GridRows(UnitId g) {
  return U(g).rows;
}
int SimRuntime::GridColumns(UnitId g) {
  return U(g).columns;
}
// Going from 5 rows to 3 erases the texts of rows 3 and 4, so growing back shows empty cells. A
// cursor outside in either direction loses both coordinates. Alignments, widths and column types
// are kept.
static void DropOutside(SimUnit& u) {
  for (auto it = u.cells.begin(); it != u.cells.end();)
    it = (it->first.first >= u.rows || it->first.second >= u.columns) ? u.cells.erase(it) : ++it;
  if (u.cursorRow >= u.rows || u.cursorColumn >= u.columns) u.cursorRow = u.cursorColumn = -1;
}
void SimRuntime::SetGridRows(UnitId g, int rows) {
  U(g).rows = rows;
  DropOutside(U(g));
}
void SimRuntime::SetGridColumns(UnitId g, int columns) {
  U(g).columns = columns;
  DropOutside(U(g));
}
void SimRuntime::SetColumnWidth(UnitId g, int c, int w) {
  U(g).columnWidths[c] = w;
}
void SimRuntime::SetCellAlignment(UnitId g, int r, int c, int mode) {
  U(g).alignment[{r, c}] = mode;
}
void SimRuntime::SetCell(UnitId g, int r, int c, const std::string& text) {
  U(g).cells[{r, c}] = text;
}
std::string SimRuntime::Cell(UnitId g, int r, int c) {
  auto& cells = U(g).cells;
  auto it = cells.find({r, c});
  return it == cells.end() ? std::string() : it->second;
}
int SimRuntime::CursorRow(UnitId g) {
  return U(g).cursorRow;
}
int SimRuntime::CursorColumn(UnitId g) {
  return U(g).cursorColumn;
}
// The focus moves first; the editor of the cell it left then closes, so that the end of the
// edit may send the focus back.
void SimRuntime::SetCursor(UnitId g, int r, int c) {
  U(g).cursorRow = r;
  U(g).cursorColumn = c;
  CloseEditor(g, true);
}
void SimRuntime::SetColumnType(UnitId g, int c, int kind) {
  U(g).columnTypes[c] = kind;
}
void SimRuntime::AddListItem(UnitId g, const std::string& text) {
  U(g).listItems.push_back(text);
}
int SimRuntime::CellAlignment(UnitId g, int r, int c) const {
  auto& a = units_.at(g).alignment;
  auto it = a.find({r, c});
  return it == a.end() ? 0 : it->second;
}
int SimRuntime::ColumnWidth(UnitId g, int c) const {
  auto& w = units_.at(g).columnWidths;
  auto it = w.find(c);
  return it == w.end() ? 0 : it->second;
}

int SimRuntime::TimerPeriod(UnitId t) {
  return U(t).period;
}
void SimRuntime::SetTimerPeriod(UnitId t, int ms) {
  SimUnit& u = U(t);
  u.period = ms;
  // Arming counts from now: 500 set at 1200 falls due at 1700. The new armOrder puts the timer
  // behind others due at the same moment. A period of 0 stops it, as RunFor skips such timers.
  u.nextDue = nowMs_ + ms;
  u.armOrder = ++armings_;
}

int SimRuntime::MessageBox(const std::string& text, int flags, const std::string& title) {
  CloseEditors();  // the box takes the focus
  BoxCall call{text, flags, title};
  boxes_.push_back(call);
  if (responder_) {
    auto responder = responder_;
    return responder(call);
  }
  // Without a responder the operator agrees: Yes to a yes/no box, OK to any other. The mask keeps
  // the low four bits, so higher flags do not affect the answer.
  return (flags & 0xF) == kBoxYesNo ? kAnswerYes : kAnswerOk;
}

void SimRuntime::FaultBox(const std::string& message) {
  // The fault is only recorded and printed; ending the process is left to EndProcess.
  faults_.push_back(message);
  std::fprintf(stderr, "fault box: %s\n", message.c_str());  // death tests read it
}

std::string SimRuntime::AnswerDialog(const DialogCall& call) {
  CloseEditors();  // the dialog takes the focus
  dialogs_.push_back(call);
  // With no responder the operator cancels, which the callers see as an empty text.
  if (!dialogResponder_) return {};
  auto responder = dialogResponder_;
  return responder(call);
}

std::string SimRuntime::ChooseOpenFile(const std::string& filter) {
  return AnswerDialog({DialogCall::OpenFile, filter});
}

std::string SimRuntime::ChooseFolder(const std::string& title) {
  return AnswerDialog({DialogCall::Folder, title});
}

void SimRuntime::AddTooltip(UnitHandle h, const std::string& text, bool, bool) {
  UnitId unit = UnitOfHandle(h, static_cast<int>(units_.size()));
  // A handle that belongs to no unit is ignored.
  if (unit != kNoUnit) units_[unit].tooltip = text;
}

void SimRuntime::SetTrayIcon(UnitId, const std::string& tip) {
  // From here until CloseWindow, ClickTray has an icon to click.
  trayShown_ = true;
  trayTip_ = tip;
}

}  // namespace tvplat::sim
