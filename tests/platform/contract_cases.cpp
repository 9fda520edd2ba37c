// The event semantics the application relies on. The same cases run on every backend, so that
// what the application tests see on the simulated one is what the real one does.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/controls.h"
#include "platform/dialogs.h"
#include "platform/grid.h"
#include "platform/message_box.h"
#include "platform/program.h"
#include "platform/timer.h"
#include "platform/tray.h"
#include "platform/window.h"
#include "resources/main_window_template.h"
#include "tests/platform/contract_driver.h"

namespace tvtest {
namespace {

using namespace tvapp;
using tvplat::EventArgs;
using tvplat::EventKind;

// Checks what the application may expect of windows, timers, grids, boxes and the tray by
// recording each event that reaches a handler and comparing the record with the expected one. The
// fixture binds a recorder to every handler the window template names, loads the window, lets the
// loop run briefly and starts each test with an empty record. Tests then act either as the user,
// through Driver(), or as the program, through tvplat calls, and the difference matters: many
// writes by the program must raise nothing. Where the moment counts, a test sets onEvent to look
// at the state from inside the handler.
struct Seen {
  tvplat::UnitId unit;
  EventKind kind;
  int a;
  bool operator==(const Seen&) const = default;
};

class Contract : public ::testing::Test {
 protected:
  void SetUp() override {
    Driver().Install();
    // Must come before the binding below: recorders of an earlier test hold a pointer to a fixture
    // that no longer exists.
    tvplat::ClearHandlers();
    // Every handler the template names records its event.
    const auto& units = MainWindowTemplate().units;
    // A unit's id is its index in the template, so the index alone tells the recorder whose event
    // it gets.
    for (size_t i = 0; i < units.size(); ++i)
      for (const auto& b : units[i].events) {
        tvplat::UnitId unit = static_cast<tvplat::UnitId>(i);
        EventKind kind = b.kind;
        tvplat::BindHandler(b.handler, [this, unit, kind](const EventArgs& e) {
          // The event is recorded before onEvent runs, so a hook that calls Count already finds
          // the current event in it.
          seen.push_back({unit, kind, e.a});
          if (onEvent) onEvent(unit, kind);
        });
      }
    ASSERT_TRUE(tvplat::LoadStartWindow(MainWindowTemplate()));
    tvplat::SetTrayIcon(MainWindow, "Tollvane系统");
    // Gives events caused by loading the window time to arrive, so that the clear below drops them
    // and a test sees only its own.
    Driver().RunFor(20);
    seen.clear();
  }
  void TearDown() override {
    // The hook goes first: it usually refers to locals of the test body, which are gone by now,
    // and a tick could still call it. The timers are stopped next so that none runs on into the
    // following test.
    onEvent = nullptr;
    for (tvplat::UnitId t : {时钟1, 时钟4, 时钟6, 时钟7, 时钟13}) tvplat::SetTimerPeriod(t, 0);
  }
  int Count(tvplat::UnitId unit, EventKind kind) const {
    int n = 0;
    for (const Seen& s : seen) n += s.unit == unit && s.kind == kind;
    return n;
  }
  // The kinds of the tray events in order of arrival; a tray event carries its kind in a.
  std::vector<int> TrayKinds() const {
    std::vector<int> kinds;
    for (const Seen& s : seen)
      if (s.kind == EventKind::TrayIconEvent) kinds.push_back(s.a);
    return kinds;
  }

  std::vector<Seen> seen;
  // Runs inside the handler of each recorded event, when set. It may call back into the platform,
  // and may then be entered again for the events that this raises.
  std::function<void(tvplat::UnitId, EventKind)> onEvent;
};

TEST_F(Contract, WritingIndexCheckMarkOrItemsRaisesNoEvent) {
  tvplat::SetComboBoxCurrentIndex(组合框_皮肤, 3);
  tvplat::SetComboBoxCurrentIndex(组合框2, 23);
  tvplat::SetCheckBoxChecked(选择框1, true);
  tvplat::SetCheckBoxChecked(选择框3, true);
  tvplat::ComboAddItem(组合框1, "默认方案");
  tvplat::SetComboBoxCurrentIndex(组合框1, 0);
  tvplat::ComboClear(组合框1);
  // An event that was queued rather than raised at once would arrive during this wait, so the
  // empty record covers both.
  Driver().RunFor(50);
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(tvplat::ComboBoxCurrentIndex(组合框_皮肤), 3);
  EXPECT_EQ(tvplat::ComboGetItemText(组合框2, 23), "00");
  EXPECT_TRUE(tvplat::CheckBoxChecked(选择框1));
  // Item 0 was selected before the list was cleared; an emptied box has no selection, not a stale
  // index.
  EXPECT_EQ(tvplat::ComboBoxCurrentIndex(组合框1), -1);
}

TEST_F(Contract, CheckBoxClickedComesAfterTheMarkChanged) {
  std::vector<bool> marks;
  // Reads the mark from inside the handler, since reading it after the click would not show which
  // came first. The box starts unchecked, so two clicks must give true, then false.
  onEvent = [&](tvplat::UnitId unit, EventKind kind) {
    if (unit == 选择框1 && kind == EventKind::CheckBoxClicked)
      marks.push_back(tvplat::CheckBoxChecked(选择框1));
  };
  Driver().ClickCheckBox(选择框1);
  Driver().ClickCheckBox(选择框1);
  EXPECT_EQ(marks, (std::vector<bool>{true, false}));
  EXPECT_EQ(Count(选择框1, EventKind::CheckBoxClicked), 2);
}

// A written index is limited to the range from -1 to the last item. The skin box has nine items,
// so 9 and 1000 both read 8 and -7 reads -1; in the empty box the last index is itself -1, so 0
// and 5 read -1.
TEST_F(Contract, ComboIndexWritesAreClamped) {
  struct Case {
    tvplat::UnitId box;
    int written, read;
  };
  const Case cases[] = {
      {组合框_皮肤, 3, 3}, {组合框_皮肤, 8, 8},   {组合框_皮肤, 9, 8}, {组合框_皮肤, 1000, 8},
      {组合框_皮肤, 0, 0}, {组合框_皮肤, -1, -1}, {组合框_皮肤, 2, 2}, {组合框_皮肤, -7, -1},
      {组合框1, 0, -1},    {组合框1, 5, -1},      {组合框1, -1, -1},
  };
  for (const Case& c : cases) {
    tvplat::SetComboBoxCurrentIndex(c.box, c.written);
    EXPECT_EQ(tvplat::ComboBoxCurrentIndex(c.box), c.read) << "written " << c.written;
  }
  // An index without an item gives an empty text, so a caller may pass on the -1 of a box with no
  // selection.
  EXPECT_EQ(tvplat::ComboGetItemText(组合框_皮肤, -1), "");
  EXPECT_EQ(tvplat::ComboGetItemText(组合框_皮肤, 9), "");
  EXPECT_EQ(tvplat::ComboGetItemText(组合框_皮肤, 8), "雨后初晴");
}

TEST_F(Contract, AComboListReportsItsOpeningAChoiceAndEveryClose) {
  tvplat::ComboAddItem(组合框1, "默认方案");
  tvplat::ComboAddItem(组合框1, "夏季方案");
  // Starts at a value no box reports, so a close event that never came cannot pass for a box
  // without selection.
  int indexAtClose = -2;
  onEvent = [&](tvplat::UnitId unit, EventKind kind) {
    if (unit == 组合框1 && kind == EventKind::ComboBoxCloseUp)
      indexAtClose = tvplat::ComboBoxCurrentIndex(组合框1);
  };
  Driver().ChooseComboItem(组合框1, 1);
  std::vector<Seen> chosen = {{组合框1, EventKind::ComboBoxDropDown, 0},
                              {组合框1, EventKind::ComboBoxCloseUp, 0}};
  EXPECT_EQ(seen, chosen);  // 组合框1 binds no handler to a change of selection
  EXPECT_EQ(indexAtClose, 1);
  seen.clear();
  Driver().ChooseComboItem(组合框1, -1);  // opened and closed without a choice
  // Exactly the events of a real choice: a close handler can't tell from the event whether
  // something was chosen and has to look at the index.
  EXPECT_EQ(seen, chosen);

  seen.clear();
  Driver().ChooseComboItem(组合框_皮肤, 4);
  EXPECT_EQ(seen, (std::vector<Seen>{{组合框_皮肤, EventKind::ComboBoxSelChanged, 0}}));
  EXPECT_EQ(tvplat::ComboBoxCurrentIndex(组合框_皮肤), 4);
  seen.clear();
  Driver().ChooseComboItem(组合框_皮肤, 4);  // the same item again is no change
  EXPECT_TRUE(seen.empty());
}

TEST_F(Contract, ToolbarCheckGroupsAndPlainButtons) {
  // The positions of all checked buttons among the first 14, so one comparison shows both what is
  // checked and what is not.
  auto checked = [] {
    std::vector<int> on;
    for (int p = 0; p < 14; ++p)
      if (tvplat::HasButtonState(工具条1, p, tvplat::kButtonChecked)) on.push_back(p);
    return on;
  };
  tvplat::AddButtonState(工具条1, 2, tvplat::kButtonChecked);  // a write raises nothing
  EXPECT_EQ(checked(), std::vector<int>{2});
  EXPECT_TRUE(seen.empty());

  Driver().ClickToolButton(工具条1, 5);  // unchecks the others of its group
  EXPECT_EQ(checked(), std::vector<int>{5});
  Driver().ClickToolButton(工具条1, 5);  // stays checked when clicked again
  EXPECT_EQ(checked(), std::vector<int>{5});
  Driver().ClickToolButton(工具条1, kSettingsButton);  // a group of its own
  EXPECT_EQ(checked(), (std::vector<int>{5, kSettingsButton}));
  tvplat::RemoveButtonState(工具条1, 5, tvplat::kButtonChecked);
  EXPECT_EQ(checked(), std::vector<int>{kSettingsButton});
  Driver().ClickToolButton(工具条1, kHideButton);  // plain buttons never stay checked
  Driver().ClickToolButton(工具条1, 8);            // separators raise nothing
  // A plain button doesn't take the mark even when the program writes it, so the list below is
  // unchanged.
  tvplat::AddButtonState(工具条1, kContactButton, tvplat::kButtonChecked);
  EXPECT_EQ(checked(), std::vector<int>{kSettingsButton});

  std::vector<int> clicks;
  for (const Seen& s : seen)
    if (s.kind == EventKind::ToolBarButtonClicked) clicks.push_back(s.a);
  // Button 5 stands here twice because a click on a button already checked is still reported. The
  // separator and the state writes leave no entry.
  EXPECT_EQ(clicks, (std::vector<int>{5, 5, kSettingsButton, kHideButton}));
}

TEST_F(Contract, TabPagesShowTheirUnitsOnly) {
  EXPECT_EQ(tvplat::TabCurrentPage(选择夹1), TimetablePage);
  EXPECT_TRUE(tvplat::UnitVisible(高级表格1));
  EXPECT_FALSE(tvplat::UnitVisible(分组框2));
  tvplat::SetTabCurrentPage(选择夹1, SettingsPage);
  EXPECT_FALSE(tvplat::UnitVisible(高级表格1));
  EXPECT_TRUE(tvplat::UnitVisible(分组框2));
  // Showing a page doesn't override a unit's own hidden state: both must allow it before the unit
  // counts as visible.
  EXPECT_FALSE(tvplat::UnitVisible(编辑框4));   // hidden by design
  EXPECT_TRUE(tvplat::UnitVisible(按钮_运行));  // not on the tab
  tvplat::SetTabCurrentPage(选择夹1, TimetablePage);
  EXPECT_TRUE(tvplat::UnitVisible(高级表格1));
  EXPECT_TRUE(seen.empty());
}

TEST_F(Contract, HandlesNameLiveUnitsOnly) {
  tvplat::UnitHandle window = tvplat::GetUnitHandle(MainWindow);
  EXPECT_NE(window, 0);
  EXPECT_NE(window, tvplat::GetUnitHandle(标签1));
  EXPECT_TRUE(tvplat::IsWindow(window));
  EXPECT_FALSE(tvplat::IsWindow(0));
  EXPECT_FALSE(tvplat::IsWindow(12345));
}

TEST_F(Contract, ZeroStopsATimerAndAStoppedTimerReadsZero) {
  EXPECT_EQ(tvplat::TimerPeriod(时钟4), 0);
  tvplat::SetTimerPeriod(时钟4, 100);
  EXPECT_EQ(tvplat::TimerPeriod(时钟4), 100);
  tvplat::SetTimerPeriod(时钟4, 0);
  EXPECT_EQ(tvplat::TimerPeriod(时钟4), 0);
  // Three of the former periods, enough for a timer that was only reported as stopped to give
  // itself away.
  Driver().RunFor(300);
  EXPECT_EQ(Count(时钟4, EventKind::TimerElapsed), 0);
}

TEST_F(Contract, ANewPeriodRestartsTheTimingAndTheSamePeriodChangesNothing) {
  // Due at 400 ms: writing 400 again at 250 keeps that, so a tick comes by 550.
  tvplat::SetTimerPeriod(时钟4, 400);
  Driver().RunFor(250);
  tvplat::SetTimerPeriod(时钟4, 400);
  // Ends at 550 ms. Had the second write restarted the timing, the tick would be due at 650 and
  // the count would be 0; the following regular tick is due at 800, so the count can't be 2.
  Driver().RunFor(300);
  EXPECT_EQ(Count(时钟4, EventKind::TimerElapsed), 1);
  // Stopped so that the next write of 400 arms the timer anew instead of counting as the same
  // period.
  tvplat::SetTimerPeriod(时钟4, 0);
  seen.clear();

  // Writing 500 at 250 restarts: nothing is due before 750.
  tvplat::SetTimerPeriod(时钟4, 400);
  Driver().RunFor(250);
  tvplat::SetTimerPeriod(时钟4, 500);
  // Ends at 600 ms, past the old due time of 400 and before the new one of 750. The further 300 ms
  // reach 900, which takes in the tick at 750 but not the one at 1250.
  Driver().RunFor(350);
  EXPECT_EQ(Count(时钟4, EventKind::TimerElapsed), 0);
  Driver().RunFor(300);
  EXPECT_EQ(Count(时钟4, EventKind::TimerElapsed), 1);
  EXPECT_EQ(tvplat::TimerPeriod(时钟4), 500);
}

TEST_F(Contract, TicksComeNeverEarlyAndInDueOrder) {
  std::vector<std::pair<tvplat::UnitId, int64_t>> ticks;
  int64_t start = Driver().ElapsedMs();
  onEvent = [&](tvplat::UnitId unit, EventKind kind) {
    if (kind == EventKind::TimerElapsed) ticks.push_back({unit, Driver().ElapsedMs() - start});
  };
  // Due at 990 and 1000, then 1980 and 2000: close enough for a coarse timer to swap them.
  tvplat::SetTimerPeriod(时钟4, 990);
  tvplat::SetTimerPeriod(时钟1, 1000);
  // Past the second ticks at 1980 and 2000 but well before the third at 2970, so exactly four are
  // expected.
  Driver().RunFor(2150);
  ASSERT_EQ(ticks.size(), 4u);
  std::vector<tvplat::UnitId> order;
  for (auto [unit, at] : ticks) order.push_back(unit);
  EXPECT_EQ(order, (std::vector<tvplat::UnitId>{时钟4, 时钟1, 时钟4, 时钟1}));
  const int64_t due[] = {990, 1000, 1980, 2000};
  // Only a lower bound is checked for each tick: a busy machine may deliver late, but early is an
  // error.
  for (size_t i = 0; i < ticks.size(); ++i) EXPECT_GE(ticks[i].second, due[i]) << i;
}

// Timers due at the same moment fire in the order they were armed, whatever their units'
// order (时钟6 comes before 时钟1 in the window); a periodic timer's ticks keep its place, so a
// timer armed in its handler comes after it.
TEST_F(Contract, TimersDueTogetherFireInTheOrderTheyWereArmed) {
  using Units = std::vector<tvplat::UnitId>;
  std::vector<tvplat::UnitId> order;
  onEvent = [&](tvplat::UnitId unit, EventKind kind) {
    if (kind == EventKind::TimerElapsed) order.push_back(unit);
  };
  // Runs until the wanted number of ticks has come, or for about 5 seconds more at most, then
  // stops the timers. Waiting for a count rather than a fixed time keeps a slow machine from
  // failing the test.
  auto runUntil = [&](size_t ticks) {
    Driver().RunFor(250);
    for (int i = 0; i < 100 && order.size() < ticks; ++i) Driver().RunFor(50);
    for (tvplat::UnitId t : {时钟1, 时钟4, 时钟6}) tvplat::SetTimerPeriod(t, 0);
    // Cuts ticks of a further round that the last step let in. The min matters when too few came:
    // resize would otherwise fill the list up with made-up units.
    order.resize(std::min(order.size(), ticks));
  };
  for (const Units& armed :
       {Units{时钟1, 时钟6}, Units{时钟6, 时钟1}, Units{时钟4, 时钟1, 时钟6}}) {
    order.clear();
    for (tvplat::UnitId t : armed) tvplat::SetTimerPeriod(t, 200);
    runUntil(armed.size());
    EXPECT_EQ(order, armed);
  }

  order.clear();
  onEvent = [&](tvplat::UnitId unit, EventKind kind) {
    if (kind != EventKind::TimerElapsed) return;
    order.push_back(unit);
    // On the first tick, at 200 ms, 时钟6 is armed for 400 and 时钟4 for 600. So 时钟1 and 时钟6 tick at
    // 400, then all three at 600 in the order of their arming, which gives the six entries
    // expected below.
    if (order.size() == 1) {
      tvplat::SetTimerPeriod(时钟6, 200);
      tvplat::SetTimerPeriod(时钟4, 400);
    }
  };
  tvplat::SetTimerPeriod(时钟1, 200);
  runUntil(6);
  EXPECT_EQ(order, (Units{时钟1, 时钟1, 时钟6, 时钟1, 时钟6, 时钟4}));
}

TEST_F(Contract, TicksDoNotQueueBehindABlockingHandler) {
  std::vector<int64_t> ticks;
  int64_t blockEnd = 0;
  onEvent = [&](tvplat::UnitId unit, EventKind kind) {
    if (unit != 时钟4 || kind != EventKind::TimerElapsed) return;
    ticks.push_back(Driver().ElapsedMs());
    // Only the first tick blocks; blocking in each would leave no ordinary ticks to compare with.
    if (ticks.size() == 1) {
      tvplat::Delay(600);  // six periods pass without any event
      blockEnd = Driver().ElapsedMs();
    }
  };
  tvplat::SetTimerPeriod(时钟4, 100);
  Driver().RunFor(1000);
  ASSERT_GE(ticks.size(), 2u);
  EXPECT_GE(blockEnd - ticks[0], 600);
  // The ticks that fell due during the block arrive once, not six times.
  int soonAfter = 0;
  // The window of 90 ms is shorter than the period of 100, so it takes in the one late tick but
  // not the regular one after it.
  for (int64_t t : ticks) soonAfter += t >= blockEnd && t < blockEnd + 90;
  EXPECT_EQ(soonAfter, 1);
  // One tick at 100, the late one at about 700, then 800, 900 and 1000 make five; a backlog would
  // give more.
  EXPECT_LE(ticks.size(), 5u);
}

TEST_F(Contract, TimersAndTrayKeepTickingDuringAModalBox) {
  tvplat::SetTimerPeriod(时钟4, 50);
  // Set up beforehand because ShowMessageBox returns only once the box is answered; the tray click
  // has to come from the callback to fall within that time.
  Driver().AnswerNextBoxAfter(500, tvplat::kAnswerYes, [] { Driver().ClickTray(Click::Left); });
  int answer = tvplat::ShowMessageBox("要设置请先停止程序运行！\r\n\r\n是否停止程序运行？",
                                      tvplat::kBoxYesNo, "Tollvane系统 提示您...");
  EXPECT_EQ(answer, tvplat::kAnswerYes);
  // Up to ten periods of 50 ms fit into the 500 ms before the answer; asking for four leaves room
  // for a slow machine.
  EXPECT_GE(Count(时钟4, EventKind::TimerElapsed), 4);
  EXPECT_EQ(TrayKinds(), std::vector<int>{tvplat::kTrayLeftUp});
}

TEST_F(Contract, NoAnswersNo) {
  Driver().AnswerNextBoxAfter(10, tvplat::kAnswerNo, [] {});
  EXPECT_EQ(tvplat::ShowMessageBox("?", tvplat::kBoxYesNo), tvplat::kAnswerNo);
  Driver().AnswerNextBoxAfter(10, tvplat::kAnswerOk, [] {});
  EXPECT_EQ(tvplat::ShowMessageBox("!", tvplat::kBoxOk | tvplat::kBoxErrorIcon), tvplat::kAnswerOk);
}

// Adds a grid of 5 columns and 51 rows whose column 2 is edited through a drop-down list, and
// drops the events that setting it up may raise.
class GridContract : public Contract {
 protected:
  void SetUp() override {
    Contract::SetUp();
    tvplat::SetGridColumnCount(高级表格1, 5);
    tvplat::SetGridRowCount(高级表格1, 51);
    tvplat::SetColumnType(高级表格1, 2, tvplat::kColumnDropDownList);
    for (const char* item : {"播放", "选择文件...", "选择目录...", "选择收音机电台..."})
      tvplat::AddListItem(高级表格1, item);
    seen.clear();
  }
};

TEST_F(GridContract, SetCursorCellRaisesAnEventOnlyWhenTheFocusMoves) {
  EXPECT_EQ(tvplat::GetCursorRow(高级表格1), -1);
  EXPECT_EQ(tvplat::GetCursorColumn(高级表格1), -1);
  tvplat::SetCursorCell(高级表格1, 3, 4);
  tvplat::SetCursorCell(高级表格1, 3, 4);
  EXPECT_EQ(Count(高级表格1, EventKind::GridCursorChanged), 1);
  tvplat::SetCursorCell(高级表格1, 3, 1);
  tvplat::SetCursorCell(高级表格1, 0, 1);   // fixed cells take no focus
  tvplat::SetCursorCell(高级表格1, 51, 1);  // nor cells outside the grid
  // The two events are the moves to 3,4 and to 3,1. The repeated write and both refused ones add
  // nothing, and the refused ones leave the focus where it was.
  EXPECT_EQ(Count(高级表格1, EventKind::GridCursorChanged), 2);
  EXPECT_EQ(tvplat::GetCursorRow(高级表格1), 3);
  EXPECT_EQ(tvplat::GetCursorColumn(高级表格1), 1);
}

TEST_F(GridContract, TheEditorStoresItsTextBeforeTheFocusMoveReturns) {
  tvplat::SetCellData(高级表格1, 5, 1, "07:00:00");
  Driver().BeginEdit(高级表格1, 5, 1);
  EXPECT_EQ(Count(高级表格1, EventKind::GridEditBegun), 1);
  Driver().TypeInEditor(高级表格1, "08:00:00");
  std::string storedAtEnd;
  onEvent = [&](tvplat::UnitId, EventKind kind) {
    // Reads the cell from inside the end handler, which shows that the new text is stored before
    // the handler runs and not merely by the time the focus call returns.
    if (kind == EventKind::GridEditEnded) storedAtEnd = tvplat::GetCellData(高级表格1, 5, 1);
  };
  // No RunFor follows: storing the text and handling the end must both be done when this call
  // returns.
  tvplat::FocusUnit(高级表格1);
  EXPECT_EQ(Count(高级表格1, EventKind::GridEditEnded), 1);
  EXPECT_EQ(storedAtEnd, "08:00:00");
  // A cancelled edit ends too, with the cell unchanged.
  Driver().BeginEdit(高级表格1, 5, 1);
  Driver().TypeInEditor(高级表格1, "09:00:00");
  Driver().CancelEdit(高级表格1);
  EXPECT_EQ(Count(高级表格1, EventKind::GridEditEnded), 2);
  EXPECT_EQ(tvplat::GetCellData(高级表格1, 5, 1), "08:00:00");
}

TEST_F(GridContract, MovingTheFocusCellOrOpeningABoxClosesTheEditor) {
  Driver().BeginEdit(高级表格1, 2, 3);
  Driver().TypeInEditor(高级表格1, "30+50");
  tvplat::SetCursorCell(高级表格1, 7, 4);
  EXPECT_EQ(Count(高级表格1, EventKind::GridEditEnded), 1);
  // The text goes to the cell that was edited, 2,3, although the focus cell is 7,4 by now.
  EXPECT_EQ(tvplat::GetCellData(高级表格1, 2, 3), "30+50");

  Driver().BeginEdit(高级表格1, 7, 4);
  Driver().TypeInEditor(高级表格1, "第一节课");
  Driver().AnswerNextBoxAfter(10, tvplat::kAnswerOk, [] {});
  tvplat::ShowMessageBox("!", tvplat::kBoxOk);
  EXPECT_EQ(Count(高级表格1, EventKind::GridEditEnded), 2);
  EXPECT_EQ(tvplat::GetCellData(高级表格1, 7, 4), "第一节课");
}

TEST_F(GridContract, AChosenListItemGoesIntoTheOpenEditor) {
  tvplat::SetCellData(高级表格1, 4, 2, "上课铃声");
  Driver().BeginEdit(高级表格1, 4, 2);
  std::vector<std::string> storedWhileChosen;
  std::vector<int> where;
  // Bound directly instead of through onEvent, because the recorder passes on neither the chosen
  // text nor the column in b.
  tvplat::BindHandler("OnGridListItemChosen", [&](const EventArgs& e) {
    storedWhileChosen.push_back(tvplat::GetCellData(高级表格1, 4, 2) + "|" + e.text);
    where = {e.a, e.b};
  });
  Driver().ChooseListItem(高级表格1, "选择收音机电台...");
  // While the handler runs the cell still holds its old text; the choice is only in the editor and
  // reaches the cell when the edit ends.
  EXPECT_EQ(storedWhileChosen, std::vector<std::string>{"上课铃声|选择收音机电台..."});
  EXPECT_EQ(where, (std::vector<int>{4, 2}));
  tvplat::FocusUnit(高级表格1);
  EXPECT_EQ(tvplat::GetCellData(高级表格1, 4, 2), "选择收音机电台...");
  EXPECT_EQ(Count(高级表格1, EventKind::GridEditEnded), 1);
}

// The focus cell has moved when the edit ends, and the handler may send it back.
TEST_F(GridContract, TheEndOfAnEditMaySendTheFocusBack) {
  Driver().BeginEdit(高级表格1, 5, 1);
  Driver().TypeInEditor(高级表格1, "8:00");
  std::vector<int> focusAtEnd;
  onEvent = [&](tvplat::UnitId, EventKind kind) {
    // Also keeps the hook from acting again on the cursor event that its own SetCursorCell below
    // may raise.
    if (kind != EventKind::GridEditEnded) return;
    focusAtEnd = {tvplat::GetCursorRow(高级表格1), tvplat::GetCursorColumn(高级表格1)};
    tvplat::SetCellData(高级表格1, 5, 1, "");
    tvplat::SetCursorCell(高级表格1, 5, 1);
  };
  tvplat::SetCursorCell(高级表格1, 6, 1);
  // The handler already saw the new cell, 6,1, yet the final focus is 5,1: a move made inside the
  // handler wins over the move that ended the edit.
  EXPECT_EQ(focusAtEnd, (std::vector<int>{6, 1}));
  EXPECT_EQ(tvplat::GetCursorRow(高级表格1), 5);
  EXPECT_EQ(tvplat::GetCursorColumn(高级表格1), 1);
  EXPECT_EQ(tvplat::GetCellData(高级表格1, 5, 1), "");
  EXPECT_EQ(Count(高级表格1, EventKind::GridEditEnded), 1);
}

// The file dialog and the folder browser take the focus: the editor stores its text and ends
// before the dialog shows, and the chosen path comes back as typed.
TEST_F(GridContract, ADialogClosesTheEditorFirstAndGivesThePathBack) {
  const std::string folder = Driver().ScratchFolder();
  const std::string file = folder + "/bell.mp3";
  std::ofstream(file) << "x";
  std::vector<std::string> order;
  onEvent = [&](tvplat::UnitId, EventKind kind) {
    if (kind == EventKind::GridEditEnded) order.push_back(tvplat::GetCellData(高级表格1, 4, 2));
  };

  Driver().BeginEdit(高级表格1, 4, 2);
  Driver().TypeInEditor(高级表格1, "typed");
  Driver().AnswerNextDialog(folder);
  // The argument is evaluated before the push, so the end handler that runs inside ChooseFolder
  // adds "typed" first. An edit that ended only after the dialog would reverse the two entries.
  order.push_back("dialog: " + tvplat::ChooseFolder("选择多播文件夹"));
  EXPECT_EQ(order, (std::vector<std::string>{"typed", "dialog: " + folder}));

  Driver().BeginEdit(高级表格1, 4, 2);
  Driver().AnswerNextDialog(file);
  EXPECT_TRUE(tvplat::CommonDlgShow(通用对话框1));
  EXPECT_EQ(tvplat::CommonDlgFileName(通用对话框1), file);
  EXPECT_EQ(Count(高级表格1, EventKind::GridEditEnded), 2);

  // Cancelled: nothing chosen, the last name stays.
  Driver().AnswerNextDialog("");
  EXPECT_FALSE(tvplat::CommonDlgShow(通用对话框1));
  EXPECT_EQ(tvplat::CommonDlgFileName(通用对话框1), file);
  Driver().AnswerNextDialog("");
  EXPECT_EQ(tvplat::ChooseFolder("选择多播文件夹"), "");
}

// The handler of a list choice may end the edit, open a box and rewrite the cell.
TEST_F(GridContract, AListChoiceHandlerMayCloseTheEditorAndRewriteTheCell) {
  tvplat::SetCellData(高级表格1, 6, 2, "old");
  Driver().BeginEdit(高级表格1, 6, 2);
  tvplat::BindHandler("OnGridListItemChosen", [](const EventArgs&) {
    Driver().AnswerNextBoxAfter(10, tvplat::kAnswerOk, [] {});
    tvplat::ShowMessageBox("!", tvplat::kBoxOk);  // a loop of its own, with the list closed
    // Written after the box has ended the edit, so it replaces the text the editor stored; the
    // other way round, the stored list item would overwrite it.
    tvplat::SetCellData(高级表格1, 6, 2, "rewritten");
  });
  Driver().ChooseListItem(高级表格1, "选择目录...");
  // Lets a late store by the editor happen, if there is one, before the cell is checked.
  Driver().RunFor(50);
  EXPECT_EQ(tvplat::GetCellData(高级表格1, 6, 2), "rewritten");
  EXPECT_EQ(Count(高级表格1, EventKind::GridEditEnded), 1);
}

// A click elsewhere ends the edit, its end handled, before the click's own handler runs: also
// on the toolbar, which takes no focus, and for a list item still in the editor, whose end
// handler restores the cell's text.
TEST_F(GridContract, AClickElsewhereEndsTheEditBeforeItsOwnHandler) {
  struct Case {
    const char* what;
    std::function<void()> click;
    tvplat::UnitId unit;
    EventKind kind;
  };
  const Case cases[] = {
      {"toolbar", [] { Driver().ClickToolButton(工具条1, 3); }, 工具条1,
       EventKind::ToolBarButtonClicked},
      {"button", [] { Driver().ClickButton(按钮_保存); }, 按钮_保存, EventKind::ButtonClicked},
      {"check box", [] { Driver().ClickCheckBox(选择框2); }, 选择框2, EventKind::CheckBoxClicked},
  };
  for (const Case& c : cases) {
    for (bool chosen : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (chosen ? ", list item" : ", typed"));
      tvplat::SetCellData(高级表格1, 4, 2, "old");
      Driver().BeginEdit(高级表格1, 4, 2);
      if (chosen) {
        Driver().ChooseListItem(高级表格1, "播放");
      } else {
        Driver().TypeInEditor(高级表格1, "typed");
      }
      // Both start at failing values, so a click whose handler never runs can't pass.
      std::string atClick = "no click";
      bool editorOpen = true;
      onEvent = [&](tvplat::UnitId unit, EventKind kind) {
        // Puts the old text back when a list item was left in the cell. Finding "old" at the click
        // therefore proves that the end handler had finished, not just that the editor had closed.
        if (kind == EventKind::GridEditEnded && tvplat::GetCellData(高级表格1, 4, 2) == "播放")
          tvplat::SetCellData(高级表格1, 4, 2, "old");
        if (unit != c.unit || kind != c.kind) return;
        atClick = tvplat::GetCellData(高级表格1, 4, 2);
        editorOpen = Count(高级表格1, EventKind::GridEditEnded) == 0;
      };
      // Drops the previous round's end of edit, which would otherwise make the count in the hook
      // nonzero from the start.
      seen.clear();
      c.click();
      EXPECT_EQ(atClick, chosen ? "old" : "typed");
      EXPECT_FALSE(editorOpen);
      Driver().RunFor(20);
      EXPECT_EQ(Count(高级表格1, EventKind::GridEditEnded), 1);
      // The hook refers to locals of this round; the next round's BeginEdit raises events before a
      // new hook is set.
      onEvent = nullptr;
    }
  }
}

// A handler about to replace the cells ends the edit itself; timers leave the editor open.
TEST_F(GridContract, EndGridEditEndsAnOpenEditAndTimersLeaveItOpen) {
  Driver().BeginEdit(高级表格1, 3, 1);
  Driver().TypeInEditor(高级表格1, "07:05:00");
  tvplat::SetTimerPeriod(时钟1, 10);
  Driver().RunFor(60);
  tvplat::SetTimerPeriod(时钟1, 0);
  // Six periods fit into the 60 ms; two ticks are enough to show that ticking doesn't end the
  // edit.
  EXPECT_GE(Count(时钟1, EventKind::TimerElapsed), 2);
  EXPECT_EQ(Count(高级表格1, EventKind::GridEditEnded), 0);
  std::string storedAtEnd;
  onEvent = [&](tvplat::UnitId, EventKind kind) {
    if (kind == EventKind::GridEditEnded) storedAtEnd = tvplat::GetCellData(高级表格1, 3, 1);
  };
  tvplat::EndGridEdit(高级表格1);
  EXPECT_EQ(storedAtEnd, "07:05:00");
  EXPECT_EQ(Count(高级表格1, EventKind::GridEditEnded), 1);
  tvplat::EndGridEdit(高级表格1);  // nothing open: nothing ends
  Driver().RunFor(20);
  EXPECT_EQ(Count(高级表格1, EventKind::GridEditEnded), 1);
}

using ContractDeathTest = Contract;

TEST_F(ContractDeathTest, EndProcessEndsAtOnceFromInsideTheLoop) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // the child starts the backend afresh
  // The statement runs in a child process. It passes only if the child exits with 5 and its error
  // output holds the exit routine's line; a child that came back from the loop would end in
  // another way.
  EXPECT_EXIT(
      {
        tvplat::BindHandler("OnSchedulerTick", [](const EventArgs&) {
          tvplat::SetExitCallback([] { std::fputs("exit routine\n", stderr); });
          // Run explicitly before the process ends, in the order a program closing itself would
          // use.
          tvplat::RunExitCallback();
          tvplat::EndProcess(5);
        });
        tvplat::SetTimerPeriod(时钟1, 20);
        Driver().RunFor(2000);
        std::fputs("still running\n", stderr);
      },
      ::testing::ExitedWithCode(5), "exit routine");
}

TEST_F(Contract, TrayClickKinds) {
  Driver().ClickTray(Click::Left);
  EXPECT_EQ(TrayKinds(), std::vector<int>{1});
  seen.clear();
  // A double click is the first release, the double click, then the second release.
  Driver().ClickTray(Click::Double);
  // The first release is reported without waiting to see whether a second click follows, so a
  // handler of single clicks also runs, twice, for a double click.
  EXPECT_EQ(TrayKinds(), (std::vector<int>{1, 2, 1}));
  seen.clear();
  Driver().ClickTray(Click::Right);
  EXPECT_EQ(TrayKinds(), std::vector<int>{3});
}

}  // namespace
}  // namespace tvtest
