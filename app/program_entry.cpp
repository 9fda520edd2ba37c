/*
 * Frames the life of the program, from runtime start to the release of the shared variables.
 * ProgramEntry readies the fault handler, arrays, exit callback and handler bindings before it
 * loads the window, because the window's creation already runs handlers that use them. Both ways
 * out, the end of the message loop and ServiceExit, run the exit callback, which is FreeGlobals.
 */
#include "app/program_entry.h"

#include "app/cell_editing.h"
#include "app/main_window.h"
#include "app/plans.h"
#include "app/playback.h"
#include "app/program_variables.h"
#include "app/scheduler.h"
#include "app/settings.h"
#include "app/timetable_days.h"
#include "app/try_listen.h"
#include "app/weekday_toolbar.h"
#include "dbengine/internal_fault.h"
#include "platform/message_box.h"
#include "platform/program.h"
#include "resources/main_window_template.h"

namespace tvapp {
namespace {

void ShowFault(const std::string& message) {
  tvplat::ShowInternalFaultBox(message);
}

}  // namespace

void InitGlobals() {
  ActiveDayRows.Redim(4, 50);
  CopyBuffer.Redim(4, 50);
  SkinColours.Redim(3);
  WeekdayNames.Redim(7);
  TryListenList.Clear();
  FolderFiles.Clear();
  FileSystemInstance = tvplat::AutomationObject{};
}

void FreeGlobals() {
  for (std::string* t : {&BaseCaption, &CurrentSourcePath, &CurrentEventName, &MarqueeCaption,
                         &ConfigPath, &PlanPath, &LoopFile, &PendingCellText}) {
    t->clear();
    // clear alone may keep the buffer; this asks for the memory back.
    t->shrink_to_fit();
  }
  for (TextArray* a : {&TryListenList, &ActiveDayRows, &FolderFiles, &CopyBuffer, &WeekdayNames})
    a->Clear();
  SkinColours.Clear();
  FileSystemInstance.Release();
}

void ServiceExit(int code) {
  // Has to come first, because EndProcess does not return.
  tvplat::RunExitCallback();
  tvplat::EndProcess(code);
}

void BindProgramHandlers() {
  BindMainWindowHandlers();
  BindTimetableDayHandlers();
  BindSchedulerHandlers();
  BindPlaybackHandlers();
  BindSettingsHandlers();
  BindPlanHandlers();
  BindCellEditingHandlers();
  BindWeekdayToolbarHandlers();
  BindTryListenHandlers();
}

int ProgramEntry() {
  tvplat::RuntimeStart();
  // Set before the arrays get their shapes, so that an index fault from then on is shown to the
  // user.
  tvdb::SetInternalFaultHandler(&ShowFault);
  InitGlobals();
  tvplat::SetExitCallback(&FreeGlobals);
  BindProgramHandlers();
  if (!tvplat::LoadStartWindow(MainWindowTemplate()))
    tvdb::RaiseInternalFault(0, "载入启动窗口失败");
  ApplyContactTip();
  tvplat::RunMessageLoop();
  tvplat::RunExitCallback();
  return 0;
}

}  // namespace tvapp
