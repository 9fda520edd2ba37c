// The run switch and the scheduler's tick on the simulated backend, in virtual time, against
// the built-in plan.
#include "app/scheduler.h"

#include <filesystem>
#include <fstream>
#include <set>

#include "platform/power.h"
#include "tests/app/app_fixture.h"

namespace tvapp {
namespace {

using tvplat::DateTime;
using tvtest::AppTest;

std::string TimeText(int64_t ms) {
  DateTime t = tvplat::CivilFromMilliseconds(ms);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", t.hour, t.minute, t.second);
  return buf;
}

class SchedulerTest : public AppTest {
 protected:
  // Starts at h:m:s plus phase ms, so that the scheduler's ticks fall at that phase of each
  // second.
  void StartAt(int h, int m, int s, int phase) {
    sim_->SetNow(DateTime{2024, 9, 2, h, m, s});
    sim_->RunFor(phase);
    StartUp();
  }
  // Rings row 1 with these texts at once: a second later on the wall clock, the tick at
  // that second.
  void RingNow(const std::string& music, const std::string& duration) {
    sim_->StepWallClock(1000);
    std::string now = TimeText(sim_->WallMs());
    SetRow(1, now, music, duration, "事件");
    OnSchedulerTick();
  }
  // Row 1 of Tuesday in the plan file, before the start.
  void SaveTuesdayRow(const std::string& time, const std::string& music) {
    SetUpTimetableGrid();
    LoadDay(3);
    SetRow(1, time, music, "5", "周二");
    SaveDay();
  }
  std::vector<std::string> VolumeCalls() {
    std::vector<std::string> out;
    for (const auto& c : media_->Calls())
      if (c.what.rfind("volume", 0) == 0) out.push_back(c.what);
    return out;
  }
};

TEST_F(SchedulerTest, RunSwitchStopsAndStartsTheScheduler) {
  StartAt(7, 0, 0, 0);
  EXPECT_TRUE(Running);
  EXPECT_EQ(Period(时钟1), 200);
  EXPECT_EQ(Caption(按钮_运行), "运行中...");
  EXPECT_EQ(sim_->Tooltip(按钮_运行), "程序正在运行中...");

  tvplat::SetTimerPeriod(时钟4, 1000);
  tvplat::SetTimerPeriod(时钟6, 200);
  tvplat::SetTimerPeriod(时钟7, 200);
  tvplat::SetTimerPeriod(时钟13, 500);
  tvplat::SetUnitCaption(透明标签9, "倒计时");
  tvplat::SetWindowTitle(MainWindow, "正在播放");
  media_->ClearCalls();
  sim_->ClickButton(按钮_运行);
  EXPECT_FALSE(Running);
  for (tvplat::UnitId t : {时钟1, 时钟4, 时钟7, 时钟13}) EXPECT_EQ(Period(t), 0);
  EXPECT_EQ(Period(时钟6), 200);  // a pending folder start still runs
  EXPECT_EQ(Caption(按钮_运行), "运行");
  EXPECT_EQ(Caption(透明标签9), "");
  EXPECT_EQ(sim_->Tooltip(按钮_运行), "程序已停止运行");
  EXPECT_EQ(tvplat::WindowTitle(MainWindow), "正在播放");
  ASSERT_EQ(media_->Calls().size(), 1u);
  EXPECT_EQ(media_->Calls()[0].what, "stop");

  sim_->ClickButton(按钮_运行);
  EXPECT_TRUE(Running);
  EXPECT_EQ(Period(时钟1), 200);
}

TEST_F(SchedulerTest, StatusBarShowsTheClockAndTheRunningTime) {
  StartAt(7, 5, 9, 0);
  sim_->RunFor(200);
  EXPECT_EQ(tvplat::GetPartText(状态条1, 9), "07:05:09  星期一");
  EXPECT_EQ(tvplat::GetPartText(状态条1, 4), " 0天00时00分00秒");
  RunSeconds = 3725.0f;
  sim_->RunFor(200);
  EXPECT_EQ(tvplat::GetPartText(状态条1, 4), " 0天01时02分05秒");
  // Stopped, the clock goes on and the running time stands still.
  ToggleRunning();
  tvplat::SetTimerPeriod(时钟1, 200);
  sim_->RunFor(10000);
  EXPECT_EQ(tvplat::GetPartText(状态条1, 4), " 0天01时02分05秒");
  EXPECT_EQ(tvplat::GetPartText(状态条1, 9), "07:05:19  星期一");
}

TEST_F(SchedulerTest, FormatRunningTimeRoundsAndPads) {
  struct Case {
    float seconds;
    int days;
    const char* text;
  };
  const Case cases[] = {
      {0.2f, 0, " 0天00时00分00秒"},    {59.5f, 0, " 0天00时01分00秒"},
      {3725.4f, 0, " 0天01时02分05秒"}, {86399.6f, 0, " 0天24时00分00秒"},
      {0.0f, 1, " 1天00时00分00秒"},    {45296.0f, 12, " 12天12时34分56秒"},
  };
  for (const Case& c : cases) {
    RunDays = c.days;
    EXPECT_EQ(FormatRunningTime(c.seconds), c.text) << c.seconds;
  }
}

TEST_F(SchedulerTest, FirstCountedDayEndsAtTick431303) {
  StartAt(7, 0, 0, 0);
  tvplat::SetTimerPeriod(时钟1, 0);  // ticks by hand, without the clock moving
  int tick = 0;
  while (RunDays == 0 && tick < 500000) {
    OnSchedulerTick();
    ++tick;
    if (tick == 431302) {
      EXPECT_EQ(tvplat::GetPartText(状态条1, 4), " 0天24时00分00秒");
    }
  }
  EXPECT_EQ(tick, 431303);
  EXPECT_EQ(tvplat::GetPartText(状态条1, 4), " 1天00时00分00秒");
}

// Monday of the built-in plan, from before the first row to the end of the day: each row with
// a time rings once, 990 ms after its second, with its file; the second row of a time already
// taken does not ring, and nothing else is opened.
TEST_F(SchedulerTest, WholeSchoolDayRingsEachRowAtItsSecond) {
  StartAt(5, 59, 0, 100);
  std::vector<std::pair<std::string, std::string>> expected;
  std::set<std::string> times;
  for (int r = 1; r <= 50; ++r) {
    const std::string& time = ActiveDayRows(1, r);
    if (time.empty() || !times.insert(time).second) continue;
    expected.emplace_back(time, tvplat::NativePath(ActiveDayRows(2, r)));
  }
  ASSERT_EQ(expected.size(), 37u);  // 40 sample rows, two empty, one a repeated time
  RunUntil(At(23, 59, 59));

  std::vector<std::pair<std::string, std::string>> rang;
  for (const auto& open : media_->Opens()) {
    EXPECT_EQ(open.atMs % 1000, 90) << open.what;  // ticks at .100, plus the 990 ms wait
    rang.emplace_back(TimeText(open.atMs - 990), open.what);
  }
  EXPECT_EQ(rang, expected);
}

TEST_F(SchedulerTest, FileBellWaitsOnceAndTheTickAfterTheWaitRingsNothing) {
  // Ticks at .000: the wait ends at .990, where the tick that fell due during it still reads
  // the same second; the row has rung at that second, so it neither waits nor opens again.
  StartAt(7, 59, 59, 0);
  SetRow(1, "08:00:00", "D:\\铃声\\上课.MP3", "3+50", "上课");
  std::vector<std::string> openedDuringWait;
  sim_->onDelay = [&](int ms) {
    openedDuringWait.push_back(std::to_string(ms) + ":" + std::to_string(media_->Opens().size()));
  };
  RunUntil(At(8, 0, 3));
  EXPECT_EQ(openedDuringWait, (std::vector<std::string>{"990:0"}));
  auto opens = media_->Opens();
  ASSERT_EQ(opens.size(), 1u);
  EXPECT_EQ(opens[0].atMs, At(8, 0, 0, 990));
  EXPECT_EQ(opens[0].what, tvplat::NativePath("D:\\铃声\\上课.MP3"));
}

TEST_F(SchedulerTest, FileBellRingsOnceWhenTheWaitEndsInTheNextSecond) {
  StartAt(7, 59, 59, 100);
  SetRow(1, "08:00:00", "a.mp3", "3+50", "上课");
  RunUntil(At(8, 0, 5));
  auto opens = media_->Opens();
  ASSERT_EQ(opens.size(), 1u);
  EXPECT_EQ(opens[0].atMs, At(8, 0, 1, 90));
  EXPECT_EQ(LoopFile, "a.mp3");
}

TEST_F(SchedulerTest, FileBellSetsCaptionFocusAndPlaybackTimers) {
  StartAt(8, 0, 0, 500);
  tvplat::SetTimerPeriod(时钟6, 200);
  tvplat::SetTimerPeriod(时钟7, 200);
  SetRow(7, "08:00:00", "上课铃声", "30+50", "第一节课");
  OnSchedulerTick();
  const std::string file = tvplat::GetRunDirectory() + "/上课铃声.mp3";
  EXPECT_EQ(LoopFile, file);
  EXPECT_EQ(tvplat::WindowTitle(MainWindow), "08:00:00  第一节课  正在播放  " + file);
  EXPECT_EQ(MarqueeCaption, tvplat::WindowTitle(MainWindow));
  EXPECT_EQ(CurrentEventName, "第一节课");
  EXPECT_EQ(RemainingSeconds, 30);
  EXPECT_EQ(tvplat::GetCursorRow(高级表格1), 7);
  EXPECT_EQ(tvplat::GetCursorColumn(高级表格1), 4);
  EXPECT_EQ(Period(时钟4), 1000);
  EXPECT_EQ(Period(时钟13), 500);
  EXPECT_EQ(Period(时钟6), 0);
  EXPECT_EQ(Period(时钟7), 0);
  std::vector<std::string> calls;
  for (const auto& c : media_->Calls()) calls.push_back(c.what);
  EXPECT_EQ(calls,
            (std::vector<std::string>{"open " + tvplat::NativePath(file), "play", "volume 50 50"}));
}

TEST_F(SchedulerTest, DurationsAndVolumes) {
  struct Case {
    const char* duration;
    int seconds;
    int volume;
    const char* sent;  // the volume call, or "" for none
    int player;        // the player's volume afterwards
  };
  // A bell without a volume sends none: the player keeps the volume of the bell before.
  const Case cases[] = {
      {"30+50", 30, 50, "volume 50 50", 50},
      {"30", 30, 100, "", 50},
      {"30+150", 30, 150, "volume 150 150", 50},  // out of range: the player ignores it
      {"30+50+70", 30, 50, "volume 50 50", 50},
      {"30+", 30, 100, "", 50},  // nothing after the "+": as without a volume
      {"30秒", 30, 100, "", 50},
      {"abc", 0, 100, "", 50},
      {"+40", 0, 40, "volume 40 40", 40},
  };
  StartAt(8, 0, 0, 0);
  tvplat::SetTimerPeriod(时钟1, 0);
  for (const Case& c : cases) {
    media_->ClearCalls();
    Volume = 7;
    RingNow("a.mp3", c.duration);
    EXPECT_EQ(RemainingSeconds, c.seconds) << c.duration;
    EXPECT_EQ(Volume, c.volume) << c.duration;
    std::vector<std::string> sent = VolumeCalls();
    EXPECT_EQ(sent, *c.sent ? std::vector<std::string>{c.sent} : std::vector<std::string>{})
        << c.duration;
    EXPECT_EQ(media_->Left(), c.player) << c.duration;
    EXPECT_EQ(media_->Right(), c.player) << c.duration;
  }
}

TEST_F(SchedulerTest, SourceKinds) {
  enum Kind { File, Folder, Stop, Nothing };
  struct Case {
    const char* music;
    Kind kind;
  };
  const Case cases[] = {
      {"上课铃声", File},
      {"团结友谊进行曲", File},
      {"上课铃声 ", Folder},
      {"D:\\铃声\\上课.MP3", File},
      {"E:\\音乐", Folder},
      {"E:\\音乐.bak", Nothing},
      {"D:\\comms\\bell.mp3", File},
      {"mms://radio.example/live", Stop},
      {"x.wav", File},
      {"x.MID", File},
      {"rtsp://cam.example/a.b", Stop},
      {"", Nothing},
  };
  StartAt(8, 0, 0, 0);
  tvplat::SetTimerPeriod(时钟1, 0);
  for (const Case& c : cases) {
    media_->ClearCalls();
    FolderStartPending = false;
    CurrentSourcePath.clear();
    tvplat::SetTimerPeriod(时钟4, 0);
    tvplat::SetTimerPeriod(时钟13, 500);
    const int64_t delayed = sim_->DelayedMs();
    RingNow(c.music, "10");
    const auto opens = media_->Opens();
    const int64_t waited = sim_->DelayedMs() - delayed;
    switch (c.kind) {
      case File:
        EXPECT_EQ(opens.size(), 1u) << c.music;
        EXPECT_EQ(waited, 990) << c.music;
        EXPECT_EQ(Period(时钟4), 1000) << c.music;
        break;
      case Folder:
        EXPECT_TRUE(opens.empty()) << c.music;
        EXPECT_TRUE(FolderStartPending) << c.music;
        EXPECT_EQ(CurrentSourcePath, c.music);
        EXPECT_EQ(waited, 0) << c.music;
        break;
      case Stop:
        EXPECT_TRUE(opens.empty()) << c.music;
        ASSERT_EQ(media_->Calls().size(), 1u) << c.music;
        EXPECT_EQ(media_->Calls()[0].what, "stop");
        EXPECT_EQ(waited, 990) << c.music;
        EXPECT_EQ(Period(时钟4), 0) << c.music;
        EXPECT_EQ(Period(时钟13), 0) << c.music;
        break;
      case Nothing:
        EXPECT_TRUE(media_->Calls().empty()) << c.music;
        EXPECT_FALSE(FolderStartPending) << c.music;
        EXPECT_EQ(Period(时钟13), 500) << c.music;
        break;
    }
  }
}

TEST_F(SchedulerTest, StreamWithMarkerShowsItsTextAndCountsDown) {
  StartAt(8, 0, 0, 0);
  tvplat::SetTimerPeriod(时钟1, 0);
  tvplat::SetTimerPeriod(时钟6, 200);
  LoopFile = "keep.mp3";
  Volume = 33;
  const std::string stream = "mms://radio.example/live==FM1";
  RingNow(stream, "20+60");  // the whole text counts: ToInteger stops at "+"
  EXPECT_TRUE(media_->Opens().empty());
  EXPECT_EQ(RemainingSeconds, 20);
  EXPECT_EQ(Volume, 33);
  EXPECT_EQ(LoopFile, "keep.mp3");
  EXPECT_EQ(Period(时钟6), 0);
  EXPECT_EQ(Period(时钟4), 1000);
  EXPECT_EQ(Period(时钟13), 500);
  EXPECT_EQ(tvplat::WindowTitle(MainWindow), "08:00:01  事件  正在播放  " + stream);
  EXPECT_EQ(MarqueeCaption, tvplat::WindowTitle(MainWindow));
  EXPECT_EQ(tvplat::GetCursorRow(高级表格1), 1);
}

TEST_F(SchedulerTest, OnlyTheFirstMatchingRowIsLookedAt) {
  StartAt(8, 0, 0, 0);
  tvplat::SetTimerPeriod(时钟1, 0);
  SetRow(3, "08:00:00", "first.mp3", "5", "a");
  SetRow(4, "08:00:00", "second.mp3", "5", "b");
  SetRow(1, "8:00:00", "bad1.mp3", "5", "");
  SetRow(2, "08:00:00 ", "bad2.mp3", "5", "");
  SetRow(5, "24:00:00", "bad3.mp3", "5", "");
  OnSchedulerTick();
  ASSERT_EQ(media_->Opens().size(), 1u);
  EXPECT_EQ(media_->Opens()[0].what, "first.mp3");
  // An empty music text rings nothing and still ends the scan.
  SetRow(3, "08:00:01", "", "5", "a");
  SetRow(4, "08:00:01", "second.mp3", "5", "b");
  media_->ClearCalls();
  sim_->SetNow(DateTime{2024, 9, 2, 8, 0, 1});
  OnSchedulerTick();
  EXPECT_TRUE(media_->Calls().empty());
}

TEST_F(SchedulerTest, MidnightLoadsTheNewDayBeforeTheScan) {
  // Tuesday's first row rings at midnight.
  SaveTuesdayRow("00:00:00", "midnight.mp3");
  StartAt(23, 59, 58, 100);
  ASSERT_EQ(ShownWeekday, 2);
  tvplat::SetTabCurrentPage(选择夹1, SettingsPage);
  RunUntil(At(23, 59, 59) + 2000);
  EXPECT_EQ(ShownWeekday, 3);
  EXPECT_EQ(GridWeekday, 3);
  EXPECT_EQ(tvplat::TabCurrentPage(选择夹1), TimetablePage);
  EXPECT_FALSE(tvplat::HasButtonState(工具条1, 2, 1));
  EXPECT_TRUE(tvplat::HasButtonState(工具条1, 3, 1));
  ASSERT_EQ(media_->Opens().size(), 1u);
  EXPECT_EQ(media_->Opens()[0].what, "midnight.mp3");
  EXPECT_EQ(media_->Opens()[0].atMs, At(23, 59, 59) + 1000 + 100 + 990);
}

TEST_F(SchedulerTest, ReturnsToTodayWhileRunningAndDropsUnsavedEdits) {
  StartAt(9, 0, 0, 0);
  LoadDay(5);
  ShownWeekday = 5;
  tvplat::SetTabCurrentPage(选择夹1, SettingsPage);
  SetRow(2, "11:11:11", "", "", "");
  DayModified = true;
  sim_->RunFor(200);
  EXPECT_EQ(ShownWeekday, 2);
  EXPECT_EQ(GridWeekday, 2);
  EXPECT_EQ(Cell(1, 1), "06:00:00");
  EXPECT_TRUE(DayModified);
  EXPECT_EQ(tvplat::TabCurrentPage(选择夹1), TimetablePage);
}

TEST_F(SchedulerTest, ScheduledShutdownAsksAtEachTickOfItsSecondWhileRunning) {
  std::vector<std::pair<int, bool>> requests;
  std::vector<int64_t> when;
  tvplat::SetShutdownRequestHook([&](int mode, bool force) {
    requests.emplace_back(mode, force);
    when.push_back(sim_->NowMs());
    return true;
  });
  StartAt(22, 59, 58, 0);
  tvplat::SetComboBoxCurrentIndex(组合框2, 22);  // "23"
  tvplat::SetComboBoxCurrentIndex(组合框3, 59);  // "00"
  tvplat::SetComboBoxCurrentIndex(组合框4, 59);
  sim_->RunFor(1500);
  EXPECT_TRUE(requests.empty());  // not checked yet
  tvplat::SetCheckBoxChecked(选择框3, true);
  RunUntil(At(23, 0, 3));
  ASSERT_EQ(requests.size(), 5u);  // the platform makes one request of them
  for (size_t i = 0; i < requests.size(); ++i) {
    EXPECT_EQ(requests[i], std::make_pair(1, true));
    EXPECT_EQ(TimeText(when[i]), "23:00:00");
  }

  // A box without a current item never matches.
  requests.clear();
  tvplat::SetComboBoxCurrentIndex(组合框4, -1);
  sim_->SetNow(DateTime{2024, 9, 3, 22, 59, 59});
  sim_->RunFor(3000);
  EXPECT_TRUE(requests.empty());
  tvplat::SetShutdownRequestHook(nullptr);
}

TEST_F(SchedulerTest, CaptionReturnsOnlyAtEveryThirdSecondWithThePlayerStopped) {
  StartAt(8, 0, 0, 100);
  tvplat::SetWindowTitle(MainWindow, "bell");
  sim_->RunFor(4000);
  EXPECT_EQ(tvplat::WindowTitle(MainWindow), "bell");  // nothing open: state 0
  media_->AddPiece("short.mp3", 1000);
  tvplat::MediaOpen(媒体播放1, "short.mp3");
  tvplat::MediaPlayFrom(媒体播放1, -1);  // at 08:00:04.1, ends at 08:00:05.1
  std::vector<std::string> seen;
  for (int i = 0; i < 15; ++i) {
    sim_->RunFor(200);
    seen.push_back(TimeText(sim_->NowMs()) + " " + tvplat::WindowTitle(MainWindow));
  }
  EXPECT_EQ(seen[5], "08:00:05 bell");  // stopped, but not a third second
  EXPECT_EQ(seen[8], "08:00:05 bell");
  EXPECT_EQ(seen[9], "08:00:06 基本标题");
  // Stopping the scheduler does not bring it back.
  tvplat::SetWindowTitle(MainWindow, "bell");
  ToggleRunning();
  sim_->RunFor(3000);
  EXPECT_EQ(tvplat::WindowTitle(MainWindow), "bell");
}

// The clock and the thread disturbed around Monday's 07:40:00 bell of the built-in plan (row 5,
// a file): every case rings the bell once, or, past the catch-up limit or while the run switch
// was off, not at all.
struct Disturbance {
  enum Kind { Stall, Step, SwitchOff, SwitchOn, EditTime } kind;
  int atMs;               // on the timers' clock, from Monday 07:40:00
  int ms = 0;             // Stall: the thread blocked this long; Step: the wall clock moved by this
  const char* time = "";  // EditTime: row 5's new time text
};

struct ClockCase {
  const char* name;
  int phase;     // ms into each second at which the scheduler's ticks fall
  int readStep;  // ms each reading of the clock takes
  bool folder;   // row 5 rings a folder instead of its file
  std::vector<Disturbance> events;
  std::vector<int> opens;  // on the timers' clock, from Monday 07:40:00
};

void PrintTo(const ClockCase& c, std::ostream* os) {
  *os << c.name;
}

constexpr int kDay = 86400000;
using D = Disturbance;

const ClockCase kClockCases[] = {
    {"TicksAtTheSecond", 0, 0, false, {}, {990}},
    {"TicksEightMsIn", 8, 0, false, {}, {998}},
    // At 07:40:59.998 readings of their own built "07:40:00" during 07:41:00.
    {"TickStraddlingASecond", 998, 1, false, {}, {1189}},
    {"Stall1100", 100, 0, false, {{D::Stall, -50, 1100}}, {2040}},
    {"Stall2000", 100, 0, false, {{D::Stall, -50, 2000}}, {2940}},
    {"Stall3000", 100, 0, false, {{D::Stall, -50, 3000}}, {3940}},
    {"StepForward2s", 100, 0, false, {{D::Step, -450, 2000}}, {690}},
    {"StepBack2sAfterTheBell", 100, 0, false, {{D::Step, 1500, -2000}}, {1090}},
    {"StepForward60s", 100, 0, false, {{D::Step, -450, 60000}}, {690}},
    {"StepForward61s", 100, 0, false, {{D::Step, -450, 61000}}, {}},
    {"OffOverTheBellsSecond", 100, 0, false, {{D::SwitchOff, -300}, {D::SwitchOn, 1200}}, {}},
    {"EditedRowRingsAgain", 0, 0, false, {{D::EditTime, 5000, 0, "07:40:10"}}, {990, 10990}},
    {"NewDayRingsAgain", 0, 0, false, {{D::Step, 5000, kDay - 7000}}, {990, 7990}},
    // A folder is set up once: its first file starts on the folder start's own 200 ms.
    {"FolderTicksOfItsSecond", 100, 0, true, {}, {300}},
    {"FolderSwitchedOffAndOnInItsSecond",
     100,
     0,
     true,
     {{D::SwitchOff, 150}, {D::SwitchOn, 250}},
     {300}},
};

class SchedulerClockTest : public SchedulerTest, public ::testing::WithParamInterface<ClockCase> {};

TEST_P(SchedulerClockTest, RowRingsOnceEachTimeItsSecondComes) {
  const ClockCase& c = GetParam();
  StartAt(7, 39, 58, c.phase);
  sim_->SetClockReadStep(c.readStep);
  ASSERT_EQ(ActiveDayRows(1, 5), "07:40:00");
  const std::string music = ActiveDayRows(2, 5), duration = ActiveDayRows(3, 5);
  if (c.folder) {
    std::filesystem::create_directories(tvplat::NativePath("E:\\铃"));
    std::ofstream(tvplat::NativePath("E:\\铃/a.mp3"));
    media_->AddPiece(tvplat::NativePath("E:\\铃/a.mp3"), 60000);
    SetRow(5, "07:40:00", "E:\\铃", "30", "目录");
  }
  const int64_t bell = At(7, 40, 0);
  for (const Disturbance& e : c.events) {
    RunUntil(bell + e.atMs);
    switch (e.kind) {
      case D::Stall:
        sim_->Delay(e.ms);
        break;
      case D::Step:
        sim_->StepWallClock(e.ms);
        break;
      case D::SwitchOff:
      case D::SwitchOn:
        sim_->ClickButton(按钮_运行);
        break;
      case D::EditTime:
        SetRow(5, e.time, music, duration, "");
        break;
    }
  }
  RunUntil(bell + 65000);
  std::vector<int> opens;
  for (const auto& o : media_->Opens()) opens.push_back(static_cast<int>(o.atMs - bell));
  EXPECT_EQ(opens, c.opens);
}

INSTANTIATE_TEST_SUITE_P(Cases, SchedulerClockTest, ::testing::ValuesIn(kClockCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SchedulerTest, TickAtTheLastMillisecondOfADayStaysInThatDay) {
  // Readings of their own built "23:00:00" at Monday 23:59:59.999, loaded Tuesday and rang
  // its 23:00:00 row at midnight.
  SaveTuesdayRow("23:00:00", "tuesday.mp3");
  StartAt(23, 59, 58, 999);
  sim_->SetClockReadStep(1);
  RunUntil(At(23, 59, 59, 999) + 5);
  EXPECT_EQ(tvplat::GetPartText(状态条1, 9), "23:59:59  星期一");
  EXPECT_EQ(ShownWeekday, 2);
  RunUntil(At(23, 59, 59) + 3000);
  EXPECT_EQ(ShownWeekday, 3);
  EXPECT_TRUE(media_->Opens().empty());
}

}  // namespace
}  // namespace tvapp
