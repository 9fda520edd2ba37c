// Editing the timetable, the weekday toolbar and try-listen on the simulated backend, against
// the built-in plan opened through the engine.
#include <fstream>
#include <set>

#include "app/cell_editing.h"
#include "app/try_listen.h"
#include "app/weekday_toolbar.h"
#include "platform/ini_file.h"
#include "tests/app/app_fixture.h"

namespace tvapp {
namespace {

using tvplat::sim::BoxCall;
using tvplat::sim::DialogCall;
using tvtest::AppTest;

// Two tests compare message boxes with this text byte for byte, line breaks included, so a changed
// wording in the program has to be changed here as well.
const char kWrongTime[] =
    "输入格式不正确或时间错误，请重输入！\r\n\r\n格式为：小时：分钟：秒钟\r\n00:00:00";

// Adds the editing, toolbar and try-listen handlers to the application fixture, with helpers that
// act as the operator at the grid, the file dialogs and the player.
class EditingTest : public AppTest {
 protected:
  // The order matters: the base SetUp clears the handler table and opens the plan, so these
  // handlers can be bound only after it, and StartUp then loads Monday through a window that is
  // fully wired.
  void SetUp() override {
    AppTest::SetUp();
    BindCellEditingHandlers();
    BindWeekdayToolbarHandlers();
    BindTryListenHandlers();
    StartUp();  // Monday shown, the scheduler running
  }
  std::vector<int> Cursor() {
    return {tvplat::GetCursorRow(高级表格1), tvplat::GetCursorColumn(高级表格1)};
  }
  // The operator types text into the cell's editor and moves on to the next row.
  void TypeAndMoveOn(int r, int c, const std::string& text) {
    // Moving the cursor is what ends the edit here, so the program's check of the text runs inside
    // SetCursorCell. A refused text pulls the cursor back to the edited cell.
    sim_->BeginEdit(高级表格1, r, c);
    sim_->TypeInEditor(高级表格1, text);
    tvplat::SetCursorCell(高级表格1, r + 1, c);
  }
  void ChooseItem(int r, const std::string& item) {
    // Column 2 is the music column, the one with the item list. Whether the editor is still open
    // afterwards depends on the item: "播放" leaves it open, while the dialog items close it.
    sim_->BeginEdit(高级表格1, r, 2);
    sim_->ChooseListItem(高级表格1, item);
  }
  void AnswerDialog(const std::string& path) {
    // The path is captured by value because the responder outlives this call. An empty path stands
    // for a cancelled dialog.
    sim_->SetDialogResponder([path](const DialogCall&) { return path; });
  }
  std::vector<std::string> MediaCalls() {
    std::vector<std::string> out;
    for (const auto& c : media_->Calls()) out.push_back(c.what);
    return out;
  }
  // A folder under drive E with empty files of these names; its system path.
  std::string MakeFolder(const std::string& folder, const std::vector<std::string>& names) {
    // Files are created under the native path, but the drive-letter form is returned, since that
    // is the form the grid cells hold.
    std::filesystem::create_directories(tvplat::NativePath(folder));
    for (const std::string& n : names) std::ofstream(tvplat::NativePath(folder + "/" + n));
    return folder;
  }
};

// ---- cell editing

TEST_F(EditingTest, TimeCellsTakeEightByteTimesOnly) {
  struct Case {
    const char* text;
    bool accepted;
  };
  // The accepted times show how loose the check is: hours up to 29 pass, so 24:00:00 and 29:59:59
  // are taken, while 30 hours or 60 minutes are refused. An empty text clears the cell without a
  // message. "x08:00:0" has the right length and fails on its characters alone.
  const Case cases[] = {{"08:00:00", true},   {"24:00:00", true},  {"29:59:59", true},
                        {"", true},           {"8:00:00", false},  {" 08:00:00", false},
                        {"08-00-00", false},  {"08:60:00", false}, {"30:00:00", false},
                        {"08:00:000", false}, {"x08:00:0", false}, {"时间:00:00", false}};
  for (const Case& c : cases) {
    // Boxes accumulate over the whole test, so each round compares with the count taken just
    // before its own edit.
    size_t boxes = sim_->Boxes().size();
    TypeAndMoveOn(45, 1, c.text);
    if (c.accepted) {
      EXPECT_EQ(sim_->Boxes().size(), boxes) << c.text;
      EXPECT_EQ(Cell(45, 1), c.text);
      EXPECT_EQ(Cursor(), (std::vector<int>{46, 1})) << c.text;
      continue;
    }
    ASSERT_EQ(sim_->Boxes().size(), boxes + 1) << c.text;
    const BoxCall& box = sim_->Boxes().back();
    EXPECT_EQ(box.text, kWrongTime);
    EXPECT_EQ(box.flags, tvplat::kBoxOk | tvplat::kBoxErrorIcon);
    EXPECT_EQ(box.title, "Marlovex智能公共广播系统 提示您...");
    // A refused time is emptied rather than put back to its former text, and the cursor returns to
    // row 45 so the operator can retype it.
    EXPECT_EQ(Cell(45, 1), "") << c.text;
    EXPECT_EQ(Cursor(), (std::vector<int>{45, 1})) << c.text;
  }
}

TEST_F(EditingTest, AnEditMarksTheDayAndOnlyTimeCellsAreChecked) {
  // Cleared by hand, so that the flag seen next can come only from opening the editor; no text has
  // been typed yet.
  DayModified = false;
  sim_->BeginEdit(高级表格1, 3, 4);
  EXPECT_TRUE(DayModified);
  EXPECT_EQ(EditRow, 3);
  EXPECT_EQ(EditColumn, 4);
  sim_->CancelEdit(高级表格1);
  // Both texts would be refused in column 1. In the duration and event columns they pass without a
  // box.
  TypeAndMoveOn(3, 3, "8:00");
  TypeAndMoveOn(3, 4, "08-00");
  EXPECT_TRUE(sim_->Boxes().empty());
  // A wrong time from the plan is refused the first time its editor closes, even cancelled.
  tvplat::SetCellData(高级表格1, 7, 1, "7:30");
  sim_->BeginEdit(高级表格1, 7, 1);
  sim_->CancelEdit(高级表格1);
  EXPECT_EQ(sim_->Boxes().size(), 1u);
  EXPECT_EQ(Cell(7, 1), "");
}

TEST_F(EditingTest, PlayKeepsTheCellsTextAndPlaysItAtTheLastVolume) {
  tvplat::SetCellData(高级表格1, 2, 2, "E:/铃声/a.mp3");
  Volume = 35;
  media_->ClearCalls();
  ChooseItem(2, "播放");
  // The player is started as soon as the item is chosen, while the editor is still open, and it
  // takes the path from the cell, not the item's text.
  EXPECT_EQ(MediaCalls(), (std::vector<std::string>{"open " + tvplat::NativePath("E:/铃声/a.mp3"),
                                                    "play", "volume 35 35"}));
  // Whatever the editor holds after "播放" is discarded when the edit ends, so the music path
  // survives even further typing.
  sim_->TypeInEditor(高级表格1, "typed over");
  tvplat::SetCursorCell(高级表格1, 3, 2);
  EXPECT_EQ(Cell(2, 2), "E:/铃声/a.mp3");
  EXPECT_EQ(Volume, 35);
}

TEST_F(EditingTest, AFileChoiceStoresThePathAndACancelKeepsTheText) {
  tvplat::SetCellData(高级表格1, 2, 2, "上课铃声");
  AnswerDialog("/home/ann/音乐/早操.mp3");
  ChooseItem(2, "选择文件...");
  ASSERT_EQ(sim_->Dialogs().size(), 1u);
  EXPECT_EQ(sim_->Dialogs()[0].kind, DialogCall::OpenFile);
  EXPECT_EQ(sim_->Dialogs()[0].text, "音乐文件*.mp3;*.wav;*mid|*.mp3;*.wav;*mid");
  EXPECT_EQ(Cell(2, 2), "/home/ann/音乐/早操.mp3");
  EXPECT_FALSE(sim_->Unit(高级表格1).editing);

  // The cancelled dialog leaves the path of the first choice in place. PendingCellCommit must be
  // down again afterwards, or a later edit would be treated as part of this one.
  AnswerDialog("");
  ChooseItem(2, "选择文件...");
  EXPECT_EQ(Cell(2, 2), "/home/ann/音乐/早操.mp3");
  EXPECT_FALSE(PendingCellCommit);
}

TEST_F(EditingTest, AFolderChoiceStoresTheFolderAndACancelEmptiesTheCell) {
  tvplat::SetCellData(高级表格1, 4, 2, "上课铃声");
  AnswerDialog("/home/ann/音乐");
  ChooseItem(4, "选择目录...");
  ASSERT_EQ(sim_->Dialogs().size(), 1u);
  EXPECT_EQ(sim_->Dialogs()[0].kind, DialogCall::Folder);
  EXPECT_EQ(sim_->Dialogs()[0].text, "选择多播文件夹");
  EXPECT_EQ(Cell(4, 2), "/home/ann/音乐");
  // Unlike the file dialog, a cancelled folder dialog does not keep the old text: the cell ends up
  // empty.
  AnswerDialog("");
  ChooseItem(4, "选择目录...");
  EXPECT_EQ(Cell(4, 2), "");
}

TEST_F(EditingTest, TheRadioItemOnlyEndsTheEdit) {
  ChooseItem(4, "选择收音机电台...");
  EXPECT_FALSE(sim_->Unit(高级表格1).editing);
  // No previous text is restored for this item, so the item's own label stays in the cell.
  EXPECT_EQ(Cell(4, 2), "选择收音机电台...");
  EXPECT_TRUE(sim_->Dialogs().empty());
}

TEST_F(EditingTest, AMoveOfTheFocusForgetsTheTryListenList) {
  // The list caches the files of one folder. Dropping it when the focus moves makes the next
  // try-listen read the folder again.
  TryListenList.Append("E:/a.mp3");
  tvplat::SetCursorCell(高级表格1, 9, 2);
  EXPECT_EQ(TryListenList.Count(), 0);
}

// ---- weekday toolbar

TEST_F(EditingTest, AWeekdaySwitchSavesTheModifiedDayIntoTheGridsWeekday) {
  TypeAndMoveOn(45, 4, "晚自习");
  ASSERT_TRUE(DayModified);
  ToggleRunning();                    // stopped: no question
  sim_->ClickToolButton(工具条1, 4);  // Wednesday
  EXPECT_TRUE(sim_->Boxes().empty());
  EXPECT_EQ(ShownWeekday, 4);
  // ShownWeekday follows the toolbar and GridWeekday names the day whose rows the grid holds.
  // After a plain weekday switch the two agree.
  EXPECT_EQ(GridWeekday, 4);
  EXPECT_FALSE(DayModified);
  EXPECT_TRUE(tvplat::HasButtonState(工具条1, 4, 1));
  EXPECT_FALSE(tvplat::HasButtonState(工具条1, 2, 1));
  // The grid was refilled with Wednesday in between, so the text can come back only from Monday's
  // records in the plan.
  LoadDay(2);
  EXPECT_EQ(Cell(45, 4), "晚自习");
}

TEST_F(EditingTest, TheSettingsPageSavesNothingAndALaterSwitchSavesTheGridsDay) {
  ToggleRunning();
  TypeAndMoveOn(45, 4, "晚自习");
  sim_->ClickToolButton(工具条1, kSettingsButton);
  EXPECT_EQ(tvplat::TabCurrentPage(选择夹1), SettingsPage);
  // ShownWeekday now holds 9, which is no weekday. Saving by it would start at record 9 * 50 - 49
  // = 401, past the plan's 360 records, which is why a save goes by GridWeekday, still 2 here.
  EXPECT_EQ(ShownWeekday, kSettingsButton);
  EXPECT_TRUE(DayModified);
  EXPECT_FALSE(tvplat::HasButtonState(工具条1, 2, 1));
  sim_->ClickToolButton(工具条1, 6);
  EXPECT_EQ(tvplat::TabCurrentPage(选择夹1), TimetablePage);
  EXPECT_FALSE(tvplat::HasButtonState(工具条1, kSettingsButton, 1));
  LoadDay(2);
  EXPECT_EQ(Cell(45, 4), "晚自习");
}

TEST_F(EditingTest, WhileRunningTheSwitchAsksAndNoReturnsToTodayAtTheNextTick) {
  ASSERT_TRUE(Running);
  std::vector<BoxCall> asked;
  sim_->SetBoxResponder([&](const BoxCall& b) {
    asked.push_back(b);
    return tvplat::kAnswerNo;
  });
  // Answering No keeps the scheduler running yet still lets the toolbar move to Thursday. The
  // scheduler's next tick then brings both weekday variables back to Monday.
  sim_->ClickToolButton(工具条1, 5);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].text, "要设置请先停止程序运行！\r\n\r\n是否停止程序运行？");
  EXPECT_EQ(asked[0].flags, tvplat::kBoxYesNo);
  EXPECT_EQ(asked[0].title, "Tollvane系统 提示您...");
  EXPECT_TRUE(Running);
  EXPECT_EQ(ShownWeekday, 5);
  sim_->RunFor(1100);
  EXPECT_EQ(ShownWeekday, 2);
  EXPECT_EQ(GridWeekday, 2);

  // Yes stops the scheduler, and the click is carried out.
  sim_->SetBoxResponder([](const BoxCall&) { return tvplat::kAnswerYes; });
  sim_->ClickToolButton(工具条1, kSettingsButton);
  EXPECT_FALSE(Running);
  EXPECT_EQ(tvplat::TabCurrentPage(选择夹1), SettingsPage);
}

// ---- an edit still open when something else replaces or saves the cells

// A plan record's field as the plan file holds it.
std::string Stored(int record, int field) {
  // This moves the engine's current record. Fields count from 1: weekday, time, music, duration,
  // event, so grid column c is field c + 1.
  tvdb::GotoRecord(tvdb::TypedValue::Int(record));
  return tvdb::ReadField(tvdb::TypedValue::Int(field)).text;
}

// Monday is weekday 2 (records 51 to 100), Tuesday 3 (records 101 to 150).
TEST_F(EditingTest, AnEditOpenAcrossAWeekdayClickLandsInTheDayItWasTypedInto) {
  struct Case {
    int row, column;
    const char* typed;
    const char* savedIntoMonday;  // after the check
  };
  // Row 1, column 4 is record 51, field 5, and its text is saved as typed. Row 3, column 1 is
  // record 53, field 2, where the wrong time is refused with a box and saved empty.
  const Case cases[] = {{1, 4, "LEAKED", "LEAKED"}, {3, 1, "7:5:0", ""}};
  ToggleRunning();  // stopped: no question
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    const int field = c.column + 1;
    // Read before the edit, as the reference for Tuesday's same row: row 3 is record 103.
    const std::string tuesday = Stored(100 + c.row, field);
    size_t boxes = sim_->Boxes().size();
    sim_->ClickToolButton(工具条1, 2);
    sim_->BeginEdit(高级表格1, c.row, c.column);
    sim_->TypeInEditor(高级表格1, c.typed);
    sim_->ClickToolButton(工具条1, 3);  // the toolbar takes no focus from the editor
    EXPECT_FALSE(sim_->Unit(高级表格1).editing);
    EXPECT_EQ(sim_->Boxes().size(), boxes + (*c.savedIntoMonday ? 0 : 1));
    EXPECT_EQ(GridWeekday, 3);
    EXPECT_EQ(Cell(c.row, c.column), tuesday);
    // Saving now writes Tuesday's rows. If the typed text had reached the rows in memory after the
    // switch, this would carry it into Tuesday's records.
    sim_->ClickButton(按钮_保存);
    EXPECT_EQ(Stored(50 + c.row, field), c.savedIntoMonday);
    EXPECT_EQ(Stored(100 + c.row, field), tuesday);
  }
}

// "保存" stores what the end of the edit leaves: a refused time emptied, a list item replaced
// by the cell's previous text.
TEST_F(EditingTest, SaveStoresTheEditAsItsEndLeavesIt) {
  ToggleRunning();
  sim_->BeginEdit(高级表格1, 3, 1);
  sim_->TypeInEditor(高级表格1, "7:5:0");
  sim_->ClickButton(按钮_保存);
  ASSERT_EQ(sim_->Boxes().size(), 1u);
  EXPECT_EQ(sim_->Boxes()[0].text, kWrongTime);
  EXPECT_EQ(Stored(53, 2), "");

  // Record 52 is Monday's row 2. Its text is kept because the open editor will hold the label
  // "播放", which must not reach the plan.
  const std::string music = Stored(52, 3);
  ChooseItem(2, "播放");
  sim_->ClickButton(按钮_保存);
  EXPECT_FALSE(sim_->Unit(高级表格1).editing);
  EXPECT_EQ(Stored(52, 3), music);
  EXPECT_EQ(Cell(2, 2), music);
}

// The scheduler's return to today replaces the grid's rows; an edit open then ends in the
// rows it was typed into and is dropped with them, as unsaved edits are.
TEST_F(EditingTest, TheSchedulersReturnToTodayEndsAnOpenEditFirst) {
  ASSERT_TRUE(Running);
  sim_->SetBoxResponder([](const BoxCall&) { return tvplat::kAnswerNo; });
  sim_->ClickToolButton(工具条1, 5);  // Thursday, records 201 to 250
  // Both days' first event is read before the edit, so a leak into either record would show.
  const std::string thursday = Stored(201, 5), monday = Stored(51, 5);
  sim_->BeginEdit(高级表格1, 1, 4);
  sim_->TypeInEditor(高级表格1, "LEAKED");
  sim_->RunFor(1100);
  ASSERT_EQ(GridWeekday, 2);
  EXPECT_FALSE(sim_->Unit(高级表格1).editing);
  EXPECT_EQ(Cell(1, 4), monday);
  // Giving the grid the focus again and saving would bring out an edit that was merely hidden and
  // still waiting to be committed.
  tvplat::FocusUnit(高级表格1);
  sim_->ClickButton(按钮_保存);
  EXPECT_EQ(Stored(51, 5), monday);
  EXPECT_EQ(Stored(201, 5), thursday);
}

TEST_F(EditingTest, HideAndContactNeverAsk) {
  ASSERT_TRUE(Running);
  sim_->ClickToolButton(工具条1, kHideButton);
  EXPECT_FALSE(sim_->WindowShown());
  EXPECT_TRUE(Running);
  sim_->ClickToolButton(工具条1, kContactButton);
  ASSERT_EQ(sim_->Boxes().size(), 1u);
  EXPECT_EQ(sim_->Boxes()[0].text, ContactText());
  EXPECT_EQ(sim_->Boxes()[0].flags, tvplat::kBoxOk);
  EXPECT_EQ(sim_->Boxes()[0].title, "温馨提示:需要做广播背景音乐工程的请联系以下做方案和报价。");
  EXPECT_NE(ContactText().find("README.md"), std::string::npos);
}

TEST_F(EditingTest, TheContactTextsAreSettingsOfTheConfigurationFile) {
  ConfigPath = "C:/daling.ini";
  // Nothing has been written to the configuration yet, so the built-in text is returned.
  EXPECT_EQ(ContactTip(), "关于 Tollvane");
  ASSERT_TRUE(tvplat::WriteIniText(ConfigPath, "联系", "ContactText", "请找教务处：分机 204"));
  ASSERT_TRUE(tvplat::WriteIniText(ConfigPath, "联系", "ContactTip", "教务处"));
  EXPECT_EQ(ContactText(), "请找教务处：分机 204");
  ApplyContactTip();
  EXPECT_EQ(sim_->Unit(工具条1).toolTips.at(kContactButton), "教务处");
}

// ---- try-listen

TEST_F(EditingTest, TryListenPlaysAFileAtTheRowsVolume) {
  struct Case {
    const char* duration;
    int volume;
  };
  // The volume is the second part of the duration text: "30+50+70" gives 50. With that part absent
  // or empty, as in "30" or "30+", it is 100.
  for (Case c : {Case{"30+40", 40}, Case{"30", 100}, Case{"30+", 100}, Case{"30+50+70", 50}}) {
    SetRow(8, "09:00:00", "E:/铃声/b.mp3", c.duration, "课间");
    tvplat::SetCursorCell(高级表格1, 8, 2);
    media_->ClearCalls();
    sim_->ClickButton(按钮7);
    std::string v = std::to_string(c.volume);
    EXPECT_EQ(MediaCalls(), (std::vector<std::string>{"open " + tvplat::NativePath("E:/铃声/b.mp3"),
                                                      "play", "volume " + v + " " + v}))
        << c.duration;
    // Leaves the cell so that the next round enters it afresh.
    tvplat::SetCursorCell(高级表格1, 1, 1);
  }
}

TEST_F(EditingTest, TryListenEndsTheBellsTimersAndCaption) {
  tvplat::SetTimerPeriod(时钟4, 1000);
  tvplat::SetTimerPeriod(时钟7, 1000);
  tvplat::SetTimerPeriod(时钟13, 500);
  tvplat::SetUnitCaption(透明标签9, "上课----正在播放中...");
  tvplat::SetWindowTitle(MainWindow, "上课  正在播放  x");
  // The bell's traces are cleared before the focus cell is looked at, so even a click that plays
  // nothing ends them.
  sim_->ClickButton(按钮7);  // no focus cell yet: nothing more happens
  for (tvplat::UnitId t : {时钟4, 时钟7, 时钟13}) EXPECT_EQ(Period(t), 0);
  EXPECT_EQ(Caption(透明标签9), "");
  EXPECT_EQ(tvplat::WindowTitle(MainWindow), BaseCaption);
  EXPECT_TRUE(sim_->Boxes().empty());
}

TEST_F(EditingTest, TryListenPicksAnotherFileOfTheFolderEachTime) {
  std::string folder = MakeFolder("E:/音乐", {"a.mp3", "b.mp3", "c.mp3", "d.wav"});
  SetRow(8, "09:00:00", folder, "30+60", "课间");
  tvplat::SetCursorCell(高级表格1, 8, 2);
  std::vector<std::string> played;
  // The picks are seeded from the clock: 60 of them miss a file only once in 2^58 runs.
  for (int i = 0; i < 60; ++i) {
    media_->ClearCalls();
    sim_->ClickButton(按钮7);
    // The folder has four files but d.wav is not listed; only the mp3 files count.
    ASSERT_EQ(TryListenList.Count(), 3);
    ASSERT_EQ(MediaCalls().size(), 3u);
    EXPECT_EQ(MediaCalls()[2], "volume 60 60");
    played.push_back(MediaCalls()[0]);
    if (i > 0) {
      EXPECT_NE(played[i], played[i - 1]);
    }
  }
  // With even picks and no immediate repeat, one given file is missed with chance 2/3 * (1/2)^59;
  // three files make that 2^-58.
  EXPECT_EQ(std::set<std::string>(played.begin(), played.end()).size(), 3u);
  // A new file in the folder shows only once the focus moved away and back.
  std::ofstream(tvplat::NativePath(folder + "/e.mp3"));
  // The list is still the cached one, so e.mp3 is not seen yet.
  sim_->ClickButton(按钮7);
  EXPECT_EQ(TryListenList.Count(), 3);
  tvplat::SetCursorCell(高级表格1, 8, 3);
  tvplat::SetCursorCell(高级表格1, 8, 2);
  sim_->ClickButton(按钮7);
  EXPECT_EQ(TryListenList.Count(), 4);
}

TEST_F(EditingTest, TextsThatAreNeitherFileNorFolderGiveTheMessage) {
  MakeFolder("E:/mp3歌曲", {"a.mp3"});
  // The test for a file is a case-sensitive search for "mp3", so "B.MP3" is refused along with mid
  // and wav files.
  for (const char* text : {"E:/x/B.MP3", "E:/x/c.mid", "E:/x/d.wav", "上课铃声", "",
                           "mms://radio/live", "E:/mp3歌曲"}) {
    SetRow(8, "09:00:00", text, "30", "课间");
    tvplat::SetCursorCell(高级表格1, 8, 2);
    size_t boxes = sim_->Boxes().size();
    media_->ClearCalls();
    sim_->ClickButton(按钮7);
    bool takenAsFile = std::string(text) == "E:/mp3歌曲";  // it holds "mp3"
    if (takenAsFile) {
      EXPECT_EQ(sim_->Boxes().size(), boxes);
      EXPECT_EQ(MediaCalls().size(), 3u);
    } else {
      ASSERT_EQ(sim_->Boxes().size(), boxes + 1) << text;
      EXPECT_EQ(sim_->Boxes().back().text, "请确认是否选中歌曲目录而非单个歌曲文件");
      EXPECT_EQ(sim_->Boxes().back().title, "信息：");
      EXPECT_TRUE(MediaCalls().empty()) << text;
    }
    tvplat::SetCursorCell(高级表格1, 1, 1);
  }
}

TEST_F(EditingTest, AStreamStopsThePlayerAfterASecondAndScrollsInTheCaption) {
  // Differs from the row's event "课间" on purpose: the caption takes its name from this variable,
  // not from the row.
  CurrentEventName = "早操";
  const std::string stream = "mms://radio.example/live==";
  SetRow(8, "09:00:00", stream, "30", "课间");
  tvplat::SetCursorCell(高级表格1, 8, 2);
  // Started here so that the zero period checked at the end proves the click stopped it.
  tvplat::SetTimerPeriod(时钟6, 1000);
  int64_t delayed = sim_->DelayedMs();
  media_->ClearCalls();
  sim_->ClickButton(按钮7);
  EXPECT_EQ(sim_->DelayedMs() - delayed, 990);
  // The stream's address is never opened on this player; it only receives the stop.
  EXPECT_EQ(MediaCalls(), std::vector<std::string>{"stop"});
  EXPECT_EQ(tvplat::WindowTitle(MainWindow), "早操  正在播放  " + stream);
  EXPECT_EQ(MarqueeCaption, tvplat::WindowTitle(MainWindow));
  EXPECT_EQ(Period(时钟13), 500);
  EXPECT_EQ(Period(时钟6), 0);
}

}  // namespace
}  // namespace tvapp
