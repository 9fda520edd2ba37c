// The program frame and the main window's own handlers on the simulated backend.
#include "app/main_window.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "app/program_entry.h"
#include "app/program_variables.h"
#include "dbengine/commands.h"
#include "dbengine/errors.h"
#include "dbengine/internal_fault.h"
#include "platform/endpoint.h"
#include "platform/files.h"
#include "platform/message_box.h"
#include "platform/native_path.h"
#include "platform/program.h"
#include "platform/runtime.h"
#include "platform/sim/sim_runtime.h"
#include "platform/window.h"
#include "resources/default_plan.h"
#include "resources/main_window_template.h"
#include "tests/platform/test_roots.h"

namespace tvapp {
namespace {

using tvplat::EventKind;
using tvplat::Rect;
using tvplat::sim::SimRuntime;
using tvplat::sim::TrayClick;

// Runs the real start-up code on a freshly installed simulated runtime with a program folder of
// its own. SetUp starts the runtime and the globals before it binds the handlers, and stages a
// plan list so that a start-up finds a plan. A test then either calls Load to build just the
// window, or ProgramEntry to run the program from start to end with a loop script in control.
class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sim_ = &SimRuntime::Install();
    sim_->SetRunDirectory(roots_.ProgramFolder());
    // Handlers bound by an earlier test would otherwise still answer the events of this one.
    tvplat::ClearHandlers();
    tvplat::RuntimeStart();
    InitGlobals();
    BindMainWindowHandlers();
    tvdb::SetInternalFaultHandler([](const std::string& m) { tvplat::ShowInternalFaultBox(m); });
    // A staged program folder: the plan folder with its list, so that the start-up opens a plan.
    std::filesystem::create_directories(
        tvplat::NativePath(tvplat::GetRunDirectory() + "/打铃方案数据"));
    ASSERT_TRUE(
        tvplat::WriteFileBytes(tvplat::GetRunDirectory() + "/打铃方案数据/edb.ini", "默认方案"));
  }
  // The start-up leaves the opened plan's path in PlanPath; closing by it keeps the database from
  // staying open into the next test.
  void TearDown() override { tvdb::CloseDatabase(tvdb::TypedValue::Text(PlanPath)); }
  void Load() { ASSERT_TRUE(tvplat::LoadStartWindow(MainWindowTemplate())); }

  tvtest::TestRoots roots_;
  SimRuntime* sim_ = nullptr;
};

TEST_F(MainWindowTest, BuiltHiddenThenCreatedResizedAndShown) {
  std::vector<std::pair<EventKind, bool>> seen;
  // The probe notes whether the window was visible at each event, which the final state could not
  // tell. It must be set before Load, as the events come during the build.
  sim_->SetEventProbe([&](tvplat::UnitId unit, EventKind kind) {
    if (unit == MainWindow) seen.emplace_back(kind, sim_->WindowShown());
  });
  Load();
  // Both events come while the window is still hidden, so the layout is done before anything is
  // seen.
  std::vector<std::pair<EventKind, bool>> expected = {{EventKind::WindowCreated, false},
                                                      {EventKind::WindowResized, false}};
  EXPECT_EQ(seen, expected);
  EXPECT_TRUE(sim_->WindowShown());
  EXPECT_EQ(tvplat::UnitCaption(MainWindow), "Marlovex智能公共广播系统  当前打铃方案是:默认方案");
}

TEST_F(MainWindowTest, LayoutFollowsTheWindowSize) {
  Load();
  EXPECT_EQ(sim_->UnitRect(MainWindow).width, 650);
  EXPECT_EQ(sim_->UnitRect(MainWindow).height, 688);
  // The sizes derive from the tab's 648 by 538: the grid is 648 - 4 = 644 wide, and the group box
  // is 648 - 10 = 638 by 538 - 5 = 533.
  const std::pair<tvplat::UnitId, Rect> cases[] = {
      {选择夹1, {1, 56, 648, 538}},
      {高级表格1, {2, 1, 644, 538}},  // the tab's width less 4,
                                      // its whole height
      {分组框2, {2, 1, 638, 533}},    // 10 narrower and 5 less tall than the tab
      {工具条1, {0, 0, 644, 55}},     // the others keep their design places
      {按钮_运行, {545, 589, 97, 24}},
      {状态条1, {0, 608, 594, 20}},
      {选择框3, {10, 12, 36, 78}},
  };
  for (const auto& [unit, rect] : cases) {
    EXPECT_EQ(sim_->UnitRect(unit), rect) << tvplat::LoadedTemplate().units[unit].name;
  }
}

TEST_F(MainWindowTest, TrayClicksToggleOnlyOnTheLeftRelease) {
  Load();
  struct Case {
    TrayClick click;
    bool shownAfter;
  };
  // Starting shown: a left click hides, a right click does nothing, a double click releases
  // the button twice and so leaves the window as it was.
  const Case cases[] = {{TrayClick::Left, false},   {TrayClick::Right, false},
                        {TrayClick::Double, false}, {TrayClick::Left, true},
                        {TrayClick::Double, true},  {TrayClick::Right, true}};
  for (const Case& c : cases) {
    sim_->ClickTray(c.click);
    EXPECT_EQ(sim_->WindowShown(), c.shownAfter);
  }
}

TEST_F(MainWindowTest, LabelMessageTogglesWhateverItsArguments) {
  Load();
  sim_->SendLabelMessage(标签1, tvplat::kLabelToggleMessage, 0, 0);
  EXPECT_FALSE(sim_->WindowShown());
  // Odd arguments, to show that only the message number decides.
  sim_->SendLabelMessage(标签1, tvplat::kLabelToggleMessage, -7, 123456);
  EXPECT_TRUE(sim_->WindowShown());
  sim_->SendLabelMessage(标签1, 0x8074, 0, 0);  // any other message is not the toggle
  EXPECT_TRUE(sim_->WindowShown());
}

TEST_F(MainWindowTest, TrayTogglesWhileAModalBoxIsOpen) {
  Load();
  // The responder runs while the box is still open, so the tray click inside it arrives in the
  // middle of the modal call.
  sim_->SetBoxResponder([&](const tvplat::sim::BoxCall&) {
    sim_->ClickTray(TrayClick::Left);
    return tvplat::kAnswerOk;
  });
  tvplat::ShowMessageBox("当前星期复制成功,请选择别的星期进行粘贴", tvplat::kBoxOk);
  EXPECT_FALSE(sim_->WindowShown());
  EXPECT_EQ(sim_->Boxes().back().title, "信息：");
}

TEST_F(MainWindowTest, HiddenWindowKeepsItsTimerRunning) {
  Load();
  int ticks = 0;
  // Puts a counter in place of the scheduler's own handler, so that only the timer is measured.
  tvplat::BindHandler("OnSchedulerTick", [&](const tvplat::EventArgs&) { ++ticks; });
  sim_->ClickTray(TrayClick::Left);
  sim_->RunFor(1000);
  EXPECT_FALSE(sim_->WindowShown());
  // Five ticks in 1000 ms make a period of 200 ms, and hiding the window does not change it.
  EXPECT_EQ(ticks, 5);
  EXPECT_TRUE(sim_->TrayShown());
  EXPECT_EQ(sim_->TrayTip(), "Tollvane系统");
}

TEST_F(MainWindowTest, InitGlobalsGivesTheArraysTheirShapes) {
  EXPECT_EQ(ActiveDayRows.Columns(), 4);
  EXPECT_EQ(ActiveDayRows.Rows(), 50);
  // One copied day is a flat list of the same size as the day's table: 4 columns by 50 rows make
  // 200.
  EXPECT_EQ(CopyBuffer.Count(), 200);
  // Indexes count from 1, column first, so (4, 50) is the last element and still in range.
  EXPECT_EQ(ActiveDayRows(4, 50), "");
  EXPECT_EQ(SkinColours.Count(), 3);
  EXPECT_EQ(SkinColours(3), 0);
  EXPECT_EQ(WeekdayNames.Count(), 7);
  EXPECT_EQ(TryListenList.Count(), 0);
  EXPECT_EQ(FolderFiles.Count(), 0);
  EXPECT_TRUE(FileSystemInstance.Empty());
}

using MainWindowDeathTest = MainWindowTest;

// Other tests of this program run start-ups; a fresh process shows the values at load.
TEST_F(MainWindowDeathTest, ProgramVariablesHoldTheirLoadValues) {
  // This style starts the test binary again for the child, so the variables there have not been
  // touched by earlier tests.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::fprintf(stderr, "running=%d shown=%d seconds=%g\n", Running, ShownWeekday, RunSeconds);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "running=0 shown=0 seconds=0");
}

TEST_F(MainWindowDeathTest, IndexOutOfRangeIsInternalFaultOne) {
  // Column 5 is one past the last of 4. The fault ends the process with 255, so it has to run in a
  // child.
  EXPECT_EXIT(ActiveDayRows(5, 1), ::testing::ExitedWithCode(255),
              "错误代码：1.*数组成员引用下标超出定义范围");
  // 0 is out of range as well, since indexes start at 1.
  EXPECT_EXIT(WeekdayNames(0), ::testing::ExitedWithCode(255), "数组成员引用下标超出定义范围");
}

// The three ends. Each reports at process exit whether the exit routine ran and whether the
// window's destroying handler ran.
bool g_destroyed = false;
// Registered with atexit, so it runs in the ending process after the exit routine has had its
// turn. An empty ActiveDayRows is the sign that the globals were freed. A plain function cannot
// capture, which is why the other flag is global.
void ReportEnd() {
  std::fprintf(stderr, "freed=%d destroyed=%d\n", ActiveDayRows.Count() == 0, g_destroyed);
}

TEST_F(MainWindowTest, NormalEndClosesTheWindowAndFreesTheGlobals) {
  bool destroyed = false;
  sim_->SetEventProbe([&](tvplat::UnitId u, EventKind k) {
    if (u == MainWindow && k == EventKind::WindowDestroying) destroyed = true;
  });
  // The script takes the place of the message loop: when it has closed the window, the loop ends
  // and ProgramEntry returns.
  sim_->SetLoopScript([](SimRuntime& sim) {
    sim.RunFor(2000);
    sim.CloseWindow();
  });
  EXPECT_EQ(ProgramEntry(), 0);
  EXPECT_TRUE(destroyed);
  EXPECT_EQ(ActiveDayRows.Count(), 0);
  EXPECT_FALSE(sim_->WindowExists());
}

TEST_F(MainWindowTest, ClosingTheWindowClosesThePlanDatabase) {
  sim_->SetLoopScript([&](SimRuntime& sim) {
    // The path is made from the single name in the staged list, and the plan file did not exist
    // before, so the start-up has created it.
    EXPECT_EQ(PlanPath, tvplat::GetRunDirectory() + "/打铃方案数据/默认方案.edb");
    EXPECT_EQ(tvdb::GetRecordCount(), 360);
    sim.RunFor(1000);
    sim.CloseWindow();
  });
  EXPECT_EQ(ProgramEntry(), 0);
  // No current database is left, so the count falls to 0 and the error tells why.
  EXPECT_EQ(tvdb::GetRecordCount(), 0);
  EXPECT_EQ(tvdb::DbLastError(), tvdb::DbErrNoCurrentDatabase);
}

TEST_F(MainWindowDeathTest, ServiceExitEndsAtOnceWithoutDestroyingTheWindow) {
  EXPECT_EXIT(
      {
        std::atexit(ReportEnd);
        sim_->SetEventProbe([&](tvplat::UnitId u, EventKind k) {
          if (u == MainWindow && k == EventKind::WindowDestroying) g_destroyed = true;
          // Ends the process from inside the window's creation, before the message loop has begun.
          // The second case does it from within the loop and shows that the exit code, 3, is
          // passed on.
          if (u == MainWindow && k == EventKind::WindowCreated) ServiceExit(0);
        });
        ProgramEntry();
      },
      ::testing::ExitedWithCode(0), "freed=1 destroyed=0");
  EXPECT_EXIT(
      {
        std::atexit(ReportEnd);
        sim_->SetLoopScript([](SimRuntime&) { ServiceExit(3); });
        ProgramEntry();
      },
      ::testing::ExitedWithCode(3), "freed=1 destroyed=0");
}

TEST_F(MainWindowDeathTest, WindowThatCannotBeBuiltIsAFatalEnd) {
  EXPECT_EXIT(
      {
        sim_->FailWindowBuild(true);
        ProgramEntry();
      },
      ::testing::ExitedWithCode(255), "fault box.*载入启动窗口失败");
}

}  // namespace
}  // namespace tvapp
