// The application on the simulated backend with a real plan file: the built-in plan written to
// a temporary program folder and opened through the engine's commands, the window built from
// its template with the timetable, scheduler and playback handlers bound, and the simulated
// player, whose pieces end after a set length of virtual time.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/playback.h"
#include "app/program_entry.h"
#include "app/program_variables.h"
#include "app/scheduler.h"
#include "app/timetable_days.h"
#include "dbengine/commands.h"
#include "dbengine/internal_fault.h"
#include "platform/controls.h"
#include "platform/files.h"
#include "platform/grid.h"
#include "platform/media_player.h"
#include "platform/message_box.h"
#include "platform/native_path.h"
#include "platform/program.h"
#include "platform/sim/sim_media_player.h"
#include "platform/sim/sim_runtime.h"
#include "platform/timer.h"
#include "platform/window.h"
#include "resources/default_plan.h"
#include "resources/main_window_template.h"
#include "tests/platform/test_roots.h"

namespace tvtest {

// The simulated player, with its calls as short texts ("open <path>", "play", "stop",
// "volume <l> <r>") from the last ClearCalls on.
class PlayerLog {
 public:
  struct Call {
    int64_t atMs;
    std::string what;
  };
  explicit PlayerLog(const tvplat::sim::SimRuntime& sim) : device_(sim) {}
  tvplat::sim::SimMediaPlayer& Device() { return device_; }

  void AddPiece(const std::string& nativePath, int lengthMs) {
    device_.AddPiece(nativePath, lengthMs);
  }
  // Every file that exists is a piece this long (a path with no file still fails to open).
  void OpenEverything(int lengthMs) { device_.SetDefaultLength(lengthMs); }
  std::vector<Call> Calls() const {
    using Op = tvplat::sim::SimMediaPlayer::Op;
    std::vector<Call> out;
    const auto& calls = device_.Calls();
    for (size_t i = cleared_; i < calls.size(); ++i) {
      const auto& c = calls[i];
      switch (c.op) {
        case Op::Open:
          out.push_back({c.atMs, "open " + c.path});
          break;
        case Op::Play:
          out.push_back({c.atMs, "play"});
          break;
        case Op::Stop:
          out.push_back({c.atMs, "stop"});
          break;
        case Op::Volume:
          out.push_back(
              {c.atMs, "volume " + std::to_string(c.left) + " " + std::to_string(c.right)});
          break;
      }
    }
    return out;
  }
  // The opens, with the path as their text.
  std::vector<Call> Opens() const {
    std::vector<Call> out;
    for (const Call& c : Calls())
      if (c.what.rfind("open ", 0) == 0) out.push_back({c.atMs, c.what.substr(5)});
    return out;
  }
  int Left() const { return device_.Left(); }
  int Right() const { return device_.Right(); }
  void ClearCalls() { cleared_ = device_.Calls().size(); }

 private:
  tvplat::sim::SimMediaPlayer device_;
  size_t cleared_ = 0;
};

// The simulated backend, with a look at the window while the thread waits in a Delay.
class ProbeSim : public tvplat::sim::SimRuntime {
 public:
  std::function<void(int ms)> onDelay;
  void Delay(int ms) override {
    if (onDelay) onDelay(ms);
    SimRuntime::Delay(ms);
  }
};

class AppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sim_ = std::make_unique<ProbeSim>();
    tvplat::InstallRuntime(sim_.get());
    sim_->SetRunDirectory(roots_.ProgramFolder());
    sim_->SetNow(tvplat::DateTime{2024, 9, 2, 7, 0, 0});  // a Monday
    tvplat::ClearHandlers();
    tvplat::RuntimeStart();
    ResetProgramVariables();
    tvapp::BindTimetableDayHandlers();
    tvapp::BindSchedulerHandlers();
    tvapp::BindPlaybackHandlers();
    tvdb::SetInternalFaultHandler([](const std::string& m) { tvplat::ShowInternalFaultBox(m); });
    ASSERT_TRUE(tvplat::LoadStartWindow(tvapp::MainWindowTemplate()));
    media_ = std::make_unique<PlayerLog>(*sim_);
    tvplat::InstallMediaDevice(&media_->Device());
    OpenPlan(std::string(tvapp::DefaultPlanDatabase().begin(), tvapp::DefaultPlanDatabase().end()));
  }
  void TearDown() override {
    tvdb::CloseDatabase(tvdb::TypedValue::Text(tvapp::PlanPath));
    tvplat::InstallMediaDevice(nullptr);
  }

  // Each test starts as a fresh process would, also when the tests share one.
  static void ResetProgramVariables() {
    using namespace tvapp;
    FreeGlobals();
    InitGlobals();
    RandomPick = PreviousPick = EditRow = EditColumn = FolderIndex = Volume = 0;
    ShownWeekday = GridWeekday = MarqueeTicks = RemainingSeconds = RunDays = 0;
    DayModified = CopyBufferValid = Running = PendingCellCommit = FolderStartPending = false;
    RunSeconds = 0;
  }

  // Writes the plan image into the program folder and opens it as the current database.
  void OpenPlan(const std::string& image) {
    tvdb::CloseDatabase(tvdb::TypedValue::Text(tvapp::PlanPath));
    std::filesystem::create_directories(roots_.ProgramFolder() + "/plans");
    tvapp::PlanPath = tvplat::GetRunDirectory() + "/plans/默认方案.edb";
    ASSERT_TRUE(tvplat::WriteFileBytes(tvapp::PlanPath, image));
    ASSERT_TRUE(tvdb::OpenDatabase(tvapp::PlanPath));
  }

  // The start-up steps these handlers rely on: the grid's shape, the weekday names, today
  // loaded and checked, the music list, the caption, the scheduler running.
  void StartUp() {
    tvapp::Volume = 100;
    const char* names[] = {"星期日", "星期一", "星期二", "星期三", "星期四", "星期五", "星期六"};
    for (int i = 1; i <= 7; ++i) tvapp::WeekdayNames(i) = names[i - 1];
    tvapp::SetUpTimetableGrid();
    int d = tvplat::GetWeekday(tvplat::GetNow());
    tvplat::AddButtonState(tvapp::工具条1, d, 1);
    tvapp::ShownWeekday = d;
    tvapp::LoadDay(d);
    tvapp::SetUpMusicList();
    tvapp::Running = false;
    tvapp::ToggleRunning();
    tvplat::SetWindowTitle(tvapp::MainWindow, "基本标题");
    tvapp::BaseCaption = tvplat::WindowTitle(tvapp::MainWindow);
  }

  // Row r of the grid and of ActiveDayRows (time, music, duration, event).
  void SetRow(int r, const std::string& time, const std::string& music, const std::string& duration,
              const std::string& event) {
    const std::string texts[] = {time, music, duration, event};
    for (int c = 1; c <= 4; ++c) {
      tvplat::SetCellData(tvapp::高级表格1, r, c, texts[c - 1]);
      tvapp::ActiveDayRows(c, r) = texts[c - 1];
    }
  }

  std::string Cell(int r, int c) { return tvplat::GetCellData(tvapp::高级表格1, r, c); }
  std::string Caption(tvplat::UnitId u) { return tvplat::UnitCaption(u); }
  int Period(tvplat::UnitId t) { return tvplat::TimerPeriod(t); }
  // Milliseconds of the virtual clock at that time of the start day.
  int64_t At(int h, int m, int s, int ms = 0) {
    return tvplat::CivilMilliseconds(tvplat::DateTime{2024, 9, 2, h, m, s}) + ms;
  }
  void RunUntil(int64_t ms) {
    if (ms > sim_->NowMs()) sim_->RunFor(static_cast<int>(ms - sim_->NowMs()));
  }

  TestRoots roots_;
  std::unique_ptr<ProbeSim> sim_;
  std::unique_ptr<PlayerLog> media_;
};

}  // namespace tvtest
