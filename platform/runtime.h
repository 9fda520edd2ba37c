// The interface a backend implements. The free functions of the platform headers forward to
// the installed backend, so the application never sees which one runs.
#pragma once

#include <cstdint>
#include <string>

#include "platform/clock.h"
#include "platform/units.h"
#include "platform/window_template.h"

namespace tvplat {

class Runtime {
 public:
  virtual ~Runtime() = default;

  // Program
  virtual void Start() = 0;
  // Builds every unit of the template, the window hidden. False when it cannot.
  virtual bool BuildWindow(const WindowTemplate& tpl) = 0;
  virtual bool WindowExists() = 0;
  virtual void RunLoop() = 0;
  [[noreturn]] virtual void EndProcess(int code) = 0;
  // Sees every event before its handler runs (tests observe the order of events).
  virtual void BeforeEvent(UnitId unit, EventKind kind) {}

  // Clock
  virtual DateTime Now() = 0;
  virtual void Delay(int ms) = 0;

  // Any unit
  virtual Rect UnitRect(UnitId unit) = 0;
  virtual void MoveUnit(UnitId unit, const Rect& r) = 0;
  virtual bool UnitVisible(UnitId unit) = 0;
  virtual void SetUnitVisible(UnitId unit, bool visible) = 0;
  virtual std::string UnitCaption(UnitId unit) = 0;
  virtual void SetUnitCaption(UnitId unit, const std::string& caption) = 0;
  virtual void FocusUnit(UnitId unit) = 0;
  virtual UnitHandle GetUnitHandle(UnitId unit) = 0;
  virtual bool IsWindow(UnitHandle h) = 0;

  virtual bool UnitDisabled(UnitId unit) = 0;
  virtual void SetUnitDisabled(UnitId unit, bool disabled) = 0;
  // colour: 0x00BBGGRR, or kOwnBackColour
  virtual void SetBackColour(UnitId unit, uint32_t colour) = 0;
  virtual void SetXpStyle(int theme) = 0;

  // Tab, toolbar, status bar
  virtual int TabCurrentPage(UnitId tab) = 0;
  virtual void SetTabCurrentPage(UnitId tab, int page) = 0;
  virtual bool ButtonState(UnitId toolbar, int position, int state) = 0;
  virtual void SetButtonState(UnitId toolbar, int position, int state, bool on) = 0;
  virtual void SetButtonTip(UnitId toolbar, int position, const std::string& tip) = 0;
  virtual void SetPartText(UnitId bar, int part, const std::string& text) = 0;
  virtual std::string PartText(UnitId bar, int part) = 0;

  // Check box, combo box
  virtual bool CheckBoxChecked(UnitId box) = 0;
  virtual void SetCheckBoxChecked(UnitId box, bool checked) = 0;
  virtual int ComboIndex(UnitId box) = 0;
  // index is already clamped into -1 .. count - 1.
  virtual void SetComboIndex(UnitId box, int index) = 0;
  virtual int ComboCount(UnitId box) = 0;
  virtual std::string ComboItem(UnitId box, int index) = 0;
  virtual void ComboAdd(UnitId box, const std::string& text) = 0;
  virtual void ComboClear(UnitId box) = 0;

  // Grid
  virtual int GridRows(UnitId grid) = 0;
  virtual void SetGridRows(UnitId grid, int rows) = 0;
  virtual int GridColumns(UnitId grid) = 0;
  virtual void SetGridColumns(UnitId grid, int columns) = 0;
  virtual void SetColumnWidth(UnitId grid, int column, int width) = 0;
  virtual void SetCellAlignment(UnitId grid, int row, int column, int mode) = 0;
  virtual void SetCell(UnitId grid, int row, int column, const std::string& text) = 0;
  virtual std::string Cell(UnitId grid, int row, int column) = 0;
  virtual int CursorRow(UnitId grid) = 0;
  virtual int CursorColumn(UnitId grid) = 0;
  // Moves the focus cell; the caller raises GridCursorChanged when it moved.
  virtual void SetCursor(UnitId grid, int row, int column) = 0;
  virtual void SetColumnType(UnitId grid, int column, int kind) = 0;
  virtual void AddListItem(UnitId grid, const std::string& text) = 0;
  // Closes the grid's open in-place editor, storing its text, and raises GridEditEnded for it
  // (also for a close by the operator whose report is still to come) before it returns.
  virtual void EndGridEdit(UnitId grid) = 0;

  // Timer
  virtual int TimerPeriod(UnitId timer) = 0;
  // Called only with a period different from the current one.
  virtual void SetTimerPeriod(UnitId timer, int ms) = 0;

  // Shell services
  virtual int MessageBox(const std::string& text, int flags, const std::string& title) = 0;
  virtual void FaultBox(const std::string& message) = 0;
  // The open-file dialog with a filter "description|patterns" and the folder browser: the
  // chosen full path as a system text, empty when the operator cancels.
  virtual std::string ChooseOpenFile(const std::string& filter) = 0;
  virtual std::string ChooseFolder(const std::string& title) = 0;
  virtual void AddTooltip(UnitHandle unit, const std::string& text, bool balloon, bool centred) = 0;
  virtual void SetTrayIcon(UnitId window, const std::string& tip) = 0;
};

// The backend every platform call goes to; the backend stays owned by its creator.
void InstallRuntime(Runtime* runtime);
Runtime& CurrentRuntime();

// The template the window was built from, for its units' designs and event bindings.
const WindowTemplate& LoadedTemplate();

}  // namespace tvplat
