// The program on the simulated backend for the benchmarks: a temporary folder as every root,
// the scheduler's and playback's handlers bound, the window built from its template, the
// built-in plan open, the weekday names and the grid set up. StartScheduler loads a day and
// turns the scheduler on, as start-up does.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "app/playback.h"
#include "app/program_entry.h"
#include "app/program_variables.h"
#include "app/scheduler.h"
#include "app/timetable_days.h"
#include "dbengine/commands.h"
#include "platform/files.h"
#include "platform/program.h"
#include "platform/sim/sim_runtime.h"
#include "resources/default_plan.h"
#include "resources/main_window_template.h"

namespace tvbench {

struct SimProgram {
  explicit SimProgram(const tvplat::DateTime& now) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "tollvane-bench-XXXXXX").string();
    folder = mkdtemp(pattern.data()) != nullptr ? pattern : "/tmp";
    for (const char* var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"})
      setenv(var, folder.c_str(), 1);
    sim = &tvplat::sim::SimRuntime::Install();
    sim->SetRunDirectory(folder);
    sim->SetNow(now);
    tvplat::ClearHandlers();
    tvplat::RuntimeStart();
    tvapp::FreeGlobals();
    tvapp::InitGlobals();
    tvapp::BindSchedulerHandlers();
    tvapp::BindPlaybackHandlers();
    tvplat::LoadStartWindow(tvapp::MainWindowTemplate());
    tvapp::PlanPath = folder + "/plan.edb";
    const auto& image = tvapp::DefaultPlanDatabase();
    tvplat::WriteFileBytes(tvapp::PlanPath, std::string(image.begin(), image.end()));
    tvdb::OpenDatabase(tvapp::PlanPath);
    const char* names[] = {"星期日", "星期一", "星期二", "星期三", "星期四", "星期五", "星期六"};
    for (int i = 1; i <= 7; ++i) tvapp::WeekdayNames(i) = names[i - 1];
    tvapp::SetUpTimetableGrid();
  }
  ~SimProgram() {
    tvdb::CloseDatabase(tvdb::TypedValue::Text(tvapp::PlanPath));
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
  void StartScheduler(int weekday) {
    tvapp::Volume = 100;
    tvapp::ShownWeekday = weekday;
    tvapp::LoadDay(weekday);
    tvapp::Running = false;
    tvapp::ToggleRunning();
  }

  std::string folder;
  tvplat::sim::SimRuntime* sim = nullptr;
};

}  // namespace tvbench
