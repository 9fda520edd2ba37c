// One tick of the bell scheduler on the simulated backend, with Monday of the built-in plan
// loaded: the common tick (no row due), and a whole virtual minute of the timers that run
// while nothing rings.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "app/program_entry.h"
#include "app/program_variables.h"
#include "app/scheduler.h"
#include "app/timetable_days.h"
#include "dbengine/commands.h"
#include "platform/files.h"
#include "platform/program.h"
#include "platform/sim/sim_runtime.h"
#include "platform/timer.h"
#include "resources/default_plan.h"
#include "resources/main_window_template.h"

namespace {

struct Program {
  Program() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "tollvane-bench-XXXXXX").string();
    folder = mkdtemp(pattern.data()) != nullptr ? pattern : "/tmp";
    for (const char* var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"})
      setenv(var, folder.c_str(), 1);
    sim = &tvplat::sim::SimRuntime::Install();
    sim->SetRunDirectory(folder);
    sim->SetNow(tvplat::DateTime{2024, 9, 2, 7, 0, 0});  // a Monday, no row due
    tvplat::RuntimeStart();
    tvapp::InitGlobals();
    tvapp::BindSchedulerHandlers();
    tvplat::LoadStartWindow(tvapp::MainWindowTemplate());
    tvapp::PlanPath = folder + "/plan.edb";
    const auto& image = tvapp::DefaultPlanDatabase();
    tvplat::WriteFileBytes(tvapp::PlanPath, std::string(image.begin(), image.end()));
    tvdb::OpenDatabase(tvapp::PlanPath);
    const char* names[] = {"星期日", "星期一", "星期二", "星期三", "星期四", "星期五", "星期六"};
    for (int i = 1; i <= 7; ++i) tvapp::WeekdayNames(i) = names[i - 1];
    tvapp::SetUpTimetableGrid();
    tvapp::ShownWeekday = 2;
    tvapp::LoadDay(2);
    tvapp::Running = false;
    tvapp::ToggleRunning();
  }
  ~Program() {
    tvdb::CloseDatabase(tvdb::TypedValue::Text(tvapp::PlanPath));
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
  std::string folder;
  tvplat::sim::SimRuntime* sim = nullptr;
};

Program& TheProgram() {
  static Program program;
  return program;
}

void BM_SchedulerTick(benchmark::State& state) {
  TheProgram();
  for (auto _ : state) tvapp::OnSchedulerTick();
}
BENCHMARK(BM_SchedulerTick);

// 300 ticks of the 200 ms timer through the backend's timer wheel.
void BM_IdleMinute(benchmark::State& state) {
  Program& p = TheProgram();
  for (auto _ : state) {
    p.sim->SetNow(tvplat::DateTime{2024, 9, 2, 7, 0, 0});
    tvplat::SetTimerPeriod(tvapp::时钟1, 0);
    tvplat::SetTimerPeriod(tvapp::时钟1, 200);
    p.sim->RunFor(60000);
  }
}
BENCHMARK(BM_IdleMinute)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
