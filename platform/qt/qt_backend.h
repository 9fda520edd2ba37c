// The Qt backend: every unit as a Qt widget at its design position. Texts cross into Qt as
// Unicode here and nowhere else.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "platform/runtime.h"

// Presents a program's numbered units as Qt widgets behind the Runtime interface. Calls come in
// with a UnitId, which U resolves to a record kept in units_; the operator's actions go back the
// other way, as events for the handlers bound to the units. The application object has to exist
// before the window is built, because Qt allows no widget without one. All of this belongs to the
// thread that runs the Qt event loop.
class QApplication;
class QSocketNotifier;
class QSystemTrayIcon;
class QTimer;
class QToolBar;
class QAction;
class QWidget;
class QTranslator;

namespace tvplat::qt {

// Lengths and offsets do not carry over: "ab媒" is 4 bytes as system text but 3 QChars in the
// result.
QString ToQt(const std::string& gbk);
std::string FromQt(const QString& text);

// Without Q_OBJECT the class has no slots that can be named in SLOT(), so signals are connected to
// lambdas or member function pointers.
class QtRuntime : public QObject, public Runtime {
 public:
  QtRuntime(int argc, char** argv);
  ~QtRuntime() override;

  // For tests: the widgets behind the units.
  QWidget* Widget(UnitId unit) const;
  // Unit 0 is the window itself, so its id works wherever a unit is expected.
  QWidget* WindowWidget() const { return Widget(0); }
  QSystemTrayIcon* TrayIcon() const { return tray_; }
  QAction* ToolAction(UnitId toolbar, int position) const;
  // The open in-place editor of a grid, or null.
  QWidget* GridEditor(UnitId grid) const;
  // Lets the toolkit run for ms milliseconds of real time.
  void ProcessFor(int ms);
  // The window is closed by the operator: WindowDestroying, then the window goes.
  void DestroyWindow();
  // The reason travels as an int because the enum is nested in QSystemTrayIcon, which is only
  // forward-declared here.
  void OnTrayActivated(int reason);

  // Runtime
  void Start() override;
  bool BuildWindow(const WindowTemplate& tpl) override;
  // Answers from the flag without touching a widget, so built_ has to follow each building and
  // closing of the window.
  bool WindowExists() override { return built_; }
  void RunLoop() override;
  [[noreturn]] void EndProcess(int code) override;
  DateTime Now() override;
  void Delay(int ms) override;
  Rect UnitRect(UnitId unit) override;
  void MoveUnit(UnitId unit, const Rect& r) override;
  bool UnitVisible(UnitId unit) override;
  void SetUnitVisible(UnitId unit, bool visible) override;
  std::string UnitCaption(UnitId unit) override;
  void SetUnitCaption(UnitId unit, const std::string& caption) override;
  void FocusUnit(UnitId unit) override;
  // The look of units (qt_skin.cpp)
  bool UnitDisabled(UnitId unit) override;
  void SetUnitDisabled(UnitId unit, bool disabled) override;
  void SetBackColour(UnitId unit, uint32_t colour) override;
  void SetXpStyle(int theme) override;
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
  // The count includes the fixed header row: a header with 3 data rows is 4.
  void SetGridRows(UnitId grid, int rows) override;
  int GridColumns(UnitId grid) override;
  void SetGridColumns(UnitId grid, int columns) override;
  void SetColumnWidth(UnitId grid, int column, int width) override;
  // Aligns a single cell, while the program's call of the same name takes a block of cells.
  void SetCellAlignment(UnitId grid, int row, int column, int mode) override;
  void SetCell(UnitId grid, int row, int column, const std::string& text) override;
  std::string Cell(UnitId grid, int row, int column) override;
  int CursorRow(UnitId grid) override;
  int CursorColumn(UnitId grid) override;
  void SetCursor(UnitId grid, int row, int column) override;
  void SetColumnType(UnitId grid, int column, int kind) override;
  void AddListItem(UnitId grid, const std::string& text) override;
  void EndGridEdit(UnitId grid) override;
  int TimerPeriod(UnitId timer) override;
  void SetTimerPeriod(UnitId timer, int ms) override;
  // Timer and tray events still arrive while the box is open, so handlers can run and change units
  // before this returns.
  int MessageBox(const std::string& text, int flags, const std::string& title) override;
  void FaultBox(const std::string& message) override;
  std::string ChooseOpenFile(const std::string& filter) override;
  std::string ChooseFolder(const std::string& title) override;
  void AddTooltip(UnitHandle unit, const std::string& text, bool balloon, bool centred) override;
  void SetTrayIcon(UnitId window, const std::string& tip) override;

 private:
  // Defined out of sight of includers, which keeps the widget details out of this header.
  struct Unit;
  Unit& U(UnitId id);
  const Unit& U(UnitId id) const;
  // Qt places a child relative to its parent and deletes it along with the parent, so the parent
  // must be created first.
  QWidget* ParentWidget(UnitId unit) const;
  void CreateUnit(UnitId id, const UnitSpec& design);
  QWidget* CreateMainWindow(const UnitSpec& design);
  QWidget* CreateTab(const UnitSpec& design, QWidget* parent);
  QWidget* CreateToolBar(UnitId id, QWidget* parent);
  QWidget* CreateComboBox(UnitId id, QWidget* parent);
  QWidget* CreateGrid(UnitId id, QWidget* parent);
  void OpenUnitEndpoint(UnitId id);
  void ApplyCaption(Unit& u);
  void Teardown();
  void CloseGridEditors();
  // The main window while it shows, so a dialog opens over it; else none.
  QWidget* DialogParent() const;
  void CentreWindow();
  void FitOuterSize();
  void PlaceStatusBars();
  // Qt calls this for objects that installed this one as their filter; returning true keeps the
  // event from the watched object.
  bool eventFilter(QObject* watched, QEvent* event) override;

  // A member because QApplication takes argc by reference and needs it, and the argv array, for as
  // long as it lives.
  int argc_;
  char** argv_;
  QApplication* app_ = nullptr;
  QTranslator* translator_ = nullptr;
  // Each record has its own allocation, so a reference from U survives growth of the vector. Unit
  // is incomplete here, so the destructor must be defined where Unit is complete.
  std::vector<std::unique_ptr<Unit>> units_;
  bool built_ = false;
  bool destroying_ = false;
  QSystemTrayIcon* tray_ = nullptr;
};

// The backend InstallQtRuntime created.
QtRuntime& InstalledQtRuntime();

}  // namespace tvplat::qt
