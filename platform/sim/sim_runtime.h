// The test backend: every unit in memory, a virtual clock whose timers fire only inside
// RunFor, scripted message boxes, and a way to raise every event as the operator would.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/runtime.h"

namespace tvplat::sim {

struct SimUnit {
  UnitType type = UnitType::Label;
  UnitId parent = kNoUnit;
  int page = -1;
  Rect rect;
  bool visible = false;  // the unit's own visibility flag
  std::string caption;
  std::vector<std::string> items;
  bool checked = false;
  int index = -1;
  int currentPage = 0;
  std::vector<bool> toolChecked;
  std::map<int, std::string> toolTips;
  std::vector<std::string> parts;
  // grid
  int rows = 1, columns = 1;
  std::map<std::pair<int, int>, std::string> cells;
  std::map<std::pair<int, int>, int> alignment;
  std::map<int, int> columnWidths;
  std::map<int, int> columnTypes;
  std::vector<std::string> listItems;
  int cursorRow = -1, cursorColumn = -1;
  bool editing = false;
  int editRow = 0, editColumn = 0;
  std::string editorText;
  // timer
  int period = 0;
  int64_t nextDue = 0;
  uint64_t armOrder = 0;  // when it was last armed: among timers due together, the first fires
  std::string tooltip;
  uint32_t backColour = 0xFF000000;  // the unit's own
  bool disabled = false;
};

struct BoxCall {
  std::string text;
  int flags = 0;
  std::string title;
};

// An open-file dialog (text: its filter) or a folder browser (text: its title).
struct DialogCall {
  enum Kind { OpenFile, Folder } kind = OpenFile;
  std::string text;
};

enum class TrayClick { Left, Double, Right };

class SimRuntime : public Runtime {
 public:
  SimRuntime();
  ~SimRuntime() override;
  // Creates the backend and installs it; the previous one is replaced.
  static SimRuntime& Install();

  // Set-up
  void SetRunDirectory(const std::string& nativeFolder) { runFolder_ = nativeFolder; }
  // Sets both clocks: the wall clock that Now reads and the monotonic one of the timers.
  void SetNow(const DateTime& t) {
    nowMs_ = CivilMilliseconds(t);
    wallOffsetMs_ = 0;
  }
  // Steps the wall clock alone, as the clock being set or corrected does: the timers keep
  // their due points.
  void StepWallClock(int64_t ms) { wallOffsetMs_ += ms; }
  // Every reading of the clock then moves virtual time on by ms, as a real clock runs on
  // between two readings of one handler.
  void SetClockReadStep(int ms) { readStepMs_ = ms; }
  void FailWindowBuild(bool fail) { failBuild_ = fail; }
  // Runs inside RunMessageLoop; when it returns and the window still exists, it is closed.
  void SetLoopScript(std::function<void(SimRuntime&)> script) { loopScript_ = std::move(script); }
  // Answers every message box; it may call RunFor to let time pass while the box is open.
  void SetBoxResponder(std::function<int(const BoxCall&)> responder) {
    responder_ = std::move(responder);
  }
  // Answers every file dialog and folder browser with a path; the empty text cancels, and so
  // does every dialog while no responder is set.
  void SetDialogResponder(std::function<std::string(const DialogCall&)> responder) {
    dialogResponder_ = std::move(responder);
  }
  // Sees every event before its handler runs.
  void SetEventProbe(std::function<void(UnitId, EventKind)> probe) { probe_ = std::move(probe); }

  // Virtual time: fires the due timers in time order, each at most once per due point; timers
  // due at the same moment fire in the order they were armed, as the real toolkit fires them
  // (its periodic ticks keep their timer's place).
  void RunFor(int ms);
  int64_t NowMs() const { return nowMs_; }
  int64_t WallMs() const { return nowMs_ + wallOffsetMs_; }  // what Now reads

  // The operator's actions
  void Raise(UnitId unit, EventKind kind, const EventArgs& args = {});
  void ClickButton(UnitId button);
  void ClickCheckBox(UnitId box);               // the mark changes, then CheckBoxClicked
  void ChooseComboItem(UnitId box, int index);  // drop-down, choice, close-up
  void ClickToolButton(UnitId toolbar, int position);
  void ClickTray(TrayClick click);
  void SendLabelMessage(UnitId label, int message, int first, int second);
  void CloseWindow();
  // The in-place editor: opens on a data cell (moving the focus cell there first), takes
  // typed text or a list item, and closes storing its text, or cancelled (Escape).
  void BeginEdit(UnitId grid, int row, int column);
  void TypeInEditor(UnitId grid, const std::string& text);
  void ChooseListItem(UnitId grid, const std::string& item);
  void CancelEdit(UnitId grid);

  // What the units hold
  const SimUnit& Unit(UnitId id) const { return units_.at(id); }
  bool WindowShown() const { return built_ && units_[0].visible; }
  const std::vector<BoxCall>& Boxes() const { return boxes_; }
  const std::vector<std::string>& FaultBoxes() const { return faults_; }
  const std::vector<DialogCall>& Dialogs() const { return dialogs_; }
  bool TrayShown() const { return trayShown_; }
  const std::string& TrayTip() const { return trayTip_; }
  int64_t DelayedMs() const { return delayedMs_; }
  int XpStyle() const { return xpStyle_; }

  // Runtime
  void Start() override;
  bool BuildWindow(const WindowTemplate& tpl) override;
  bool WindowExists() override { return built_; }
  void RunLoop() override;
  [[noreturn]] void EndProcess(int code) override;
  void BeforeEvent(UnitId unit, EventKind kind) override {
    if (probe_) probe_(unit, kind);
  }
  DateTime Now() override;
  void Delay(int ms) override;
  Rect UnitRect(UnitId unit) override;
  void MoveUnit(UnitId unit, const Rect& r) override;
  bool UnitVisible(UnitId unit) override;
  void SetUnitVisible(UnitId unit, bool visible) override;
  std::string UnitCaption(UnitId unit) override;
  void SetUnitCaption(UnitId unit, const std::string& caption) override;
  void FocusUnit(UnitId unit) override;
  bool UnitDisabled(UnitId unit) override { return U(unit).disabled; }
  void SetUnitDisabled(UnitId unit, bool disabled) override { U(unit).disabled = disabled; }
  void SetBackColour(UnitId unit, uint32_t colour) override { U(unit).backColour = colour; }
  void SetXpStyle(int theme) override { xpStyle_ = theme; }
  UnitHandle GetUnitHandle(UnitId unit) override;
  bool IsWindow(UnitHandle h) override;
  int TabCurrentPage(UnitId tab) override;
  void SetTabCurrentPage(UnitId tab, int page) override;
  bool ButtonState(UnitId toolbar, int position, int state) override;
  void SetButtonState(UnitId toolbar, int position, int state, bool on) override;
  void SetButtonTip(UnitId toolbar, int position, const std::string& tip) override;
  void SetPartText(UnitId bar, int part, const std::string& text) override;
  std::string PartText(UnitId bar, int part) override;
  bool CheckBoxChecked(UnitId box) override;
  void SetCheckBoxChecked(UnitId box, bool checked) override;
  int ComboIndex(UnitId box) override;
  void SetComboIndex(UnitId box, int index) override;
  int ComboCount(UnitId box) override;
  std::string ComboItem(UnitId box, int index) override;
  void ComboAdd(UnitId box, const std::string& text) override;
  void ComboClear(UnitId box) override;
  int GridRows(UnitId grid) override;
  void SetGridRows(UnitId grid, int rows) override;
  int GridColumns(UnitId grid) override;
  void SetGridColumns(UnitId grid, int columns) override;
  void SetColumnWidth(UnitId grid, int column, int width) override;
  void SetCellAlignment(UnitId grid, int row, int column, int mode) override;
  void SetCell(UnitId grid, int row, int column, const std::string& text) override;
  std::string Cell(UnitId grid, int row, int column) override;
  int CursorRow(UnitId grid) override;
  int CursorColumn(UnitId grid) override;
  void SetCursor(UnitId grid, int row, int column) override;
  void SetColumnType(UnitId grid, int column, int kind) override;
  void AddListItem(UnitId grid, const std::string& text) override;
  void EndGridEdit(UnitId grid) override { CloseEditor(grid, true); }
  int TimerPeriod(UnitId timer) override;
  void SetTimerPeriod(UnitId timer, int ms) override;
  int MessageBox(const std::string& text, int flags, const std::string& title) override;
  void FaultBox(const std::string& message) override;
  std::string ChooseOpenFile(const std::string& filter) override;
  std::string ChooseFolder(const std::string& title) override;
  void AddTooltip(UnitHandle unit, const std::string& text, bool balloon, bool centred) override;
  void SetTrayIcon(UnitId window, const std::string& tip) override;

  // The cell alignment and column width the grid holds (0 when never set).
  int CellAlignment(UnitId grid, int row, int column) const;
  int ColumnWidth(UnitId grid, int column) const;
  const std::string& Tooltip(UnitId unit) const { return units_.at(unit).tooltip; }

 private:
  SimUnit& U(UnitId id);
  void Dispatch(UnitId unit, EventKind kind, const EventArgs& args = {});
  bool Shown(UnitId unit) const;
  void CloseEditor(UnitId grid, bool store);
  void CloseEditors();

  std::vector<SimUnit> units_;
  bool built_ = false;
  bool failBuild_ = false;
  bool destroying_ = false;
  int64_t nowMs_ = 0;  // monotonic: the timers' and the player's clock
  int64_t wallOffsetMs_ = 0;
  int readStepMs_ = 0;
  int64_t delayedMs_ = 0;
  uint64_t armings_ = 0;
  std::string runFolder_;
  std::function<void(SimRuntime&)> loopScript_;
  std::function<int(const BoxCall&)> responder_;
  std::function<void(UnitId, EventKind)> probe_;
  std::vector<BoxCall> boxes_;
  std::vector<std::string> faults_;
  std::function<std::string(const DialogCall&)> dialogResponder_;
  std::vector<DialogCall> dialogs_;
  std::string AnswerDialog(const DialogCall& call);
  bool trayShown_ = false;
  std::string trayTip_;
  int xpStyle_ = 0;
};

}  // namespace tvplat::sim
