#include "app/main_window.h"

#include "app/program_variables.h"
#include "dbengine/commands.h"
#include "platform/program.h"
#include "platform/timer.h"
#include "platform/tray.h"
#include "platform/window.h"
#include "resources/main_window_template.h"

namespace tvapp {
namespace {

void ToggleWindowVisible() {
  tvplat::SetUnitVisible(MainWindow, !tvplat::UnitVisible(MainWindow));
}

}  // namespace

void BindMainWindowHandlers() {
  using tvplat::BindHandler;
  using tvplat::EventArgs;
  BindHandler("OnMainWindowCreated", [](const EventArgs&) { OnMainWindowCreated(); });
  BindHandler("OnMainWindowResized", [](const EventArgs&) { OnMainWindowResized(); });
  BindHandler("OnMainWindowDestroying", [](const EventArgs&) { OnMainWindowDestroying(); });
  BindHandler("OnTrayIconEvent", [](const EventArgs& e) { OnTrayIconEvent(e.a); });
  BindHandler("OnLabelNotify", [](const EventArgs& e) { OnLabelNotify(e.a, e.b); });
}

// Stand-in for the start-up until it is built: the first step, the tray icon and the
// scheduler's timer, so that the window can be hidden and shown and its timer runs.
void OnMainWindowCreated() {
  Volume = 100;
  tvplat::SetTrayIcon(MainWindow, "Tollvane系统");
  tvplat::SetTimerPeriod(时钟1, 200);
}

void OnMainWindowResized() {
  int w = tvplat::UnitWidth(MainWindow);
  int h = tvplat::UnitHeight(MainWindow);
  tvplat::MoveUnit(选择夹1, 1, 56, w - 2, h - 150);
  int tw = tvplat::UnitWidth(选择夹1);
  int th = tvplat::UnitHeight(选择夹1);
  tvplat::MoveUnit(高级表格1, 2, 1, tw - 4, th);
  tvplat::MoveUnit(分组框2, 2, 1, tw - 10, th - 5);
}

void OnMainWindowDestroying() {
  tvdb::CloseDatabase(tvdb::TypedValue::Text(PlanPath));
}

void OnTrayIconEvent(int kind) {
  if (kind == tvplat::kTrayLeftUp) ToggleWindowVisible();
}

void OnLabelNotify(int, int) {
  ToggleWindowVisible();
}

}  // namespace tvapp
