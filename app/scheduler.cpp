#include "app/scheduler.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "app/playback.h"
#include "app/program_variables.h"
#include "app/timetable_days.h"
#include "platform/clock.h"
#include "platform/controls.h"
#include "platform/files.h"
#include "platform/grid.h"
#include "platform/media_player.h"
#include "platform/power.h"
#include "platform/program.h"
#include "platform/text.h"
#include "platform/timer.h"
#include "platform/tooltip.h"
#include "platform/window.h"
#include "resources/main_window_template.h"

namespace tvapp {
namespace {

constexpr int kSchedulerPeriod = 200;
constexpr int kOpenWait = 990;
constexpr int kDaySeconds = 86400;
// A tick that finds more seconds skipped than this (the clock set, a resume from suspend)
// rings none of them: a bell that late is no longer the bell of its second.
constexpr int64_t kCatchUpSeconds = 60;
constexpr int64_t kNever = INT64_MIN;

// What the scheduler keeps between ticks. Ticks do not queue and the clock may step, so the
// tick scans every second since the last one it scanned, and each row remembers the second
// it last rang at: the tick after the 990 ms wait, a second tick of the same second and a
// clock stepped back find it rung. A new time text or a new day is another second.
struct ScanMemory {
  bool scanning = false;  // false until the first tick of a run
  int64_t lastSecond = 0;
  std::vector<int64_t> rungAt;  // by row, in seconds of the civil calendar
};
ScanMemory memory;

constexpr const char* kBuiltInBells[] = {
    "上课铃声", "下课铃声", "放学铃声", "课间操", "眼保操", "中华人民共和国国歌", "团结友谊进行曲"};

std::string TwoDigits(int value) {
  std::string t = tvplat::ToText(value);
  // Times are compared as text, so 7 must become "07" to equal a timetable entry such as
  // "07:05:00".
  return tvplat::TextLength(t) == 1 ? "0" + t : t;
}

bool Contains(const std::string& text, const char* part) {
  return tvplat::FindText(text, part) != -1;
}

// Every tick of the matching second asks; the platform makes one request per second.
void CheckScheduledShutdown(const std::string& timeText) {
  if (!tvplat::CheckBoxChecked(选择框3)) return;
  auto item = [](tvplat::UnitId box) {
    return tvplat::ComboGetItemText(box, tvplat::ComboBoxCurrentIndex(box));
  };
  // A comparison of texts: the three items match only if they are written with two digits, as
  // timeText is.
  if (item(组合框2) + ":" + item(组合框3) + ":" + item(组合框4) == timeText)
    tvplat::ShutdownSystem(1, true);
}

std::string TimeText(const tvplat::DateTime& t) {
  return TwoDigits(tvplat::GetHour(t)) + ":" + TwoDigits(tvplat::GetMinute(t)) + ":" +
         TwoDigits(tvplat::GetSecond(t));
}

int64_t CivilSecond(const tvplat::DateTime& t) {
  return tvplat::CivilMilliseconds(t) / 1000;
}

void ReturnToToday(const tvplat::DateTime& now) {
  const int today = tvplat::GetWeekday(now);
  if (today == ShownWeekday) return;
  tvplat::RemoveButtonState(工具条1, ShownWeekday, tvplat::kButtonChecked);
  ShownWeekday = today;
  tvplat::AddButtonState(工具条1, ShownWeekday, tvplat::kButtonChecked);
  tvplat::SetTabCurrentPage(选择夹1, TimetablePage);
  LoadDay(ShownWeekday);
}

// Counts the tick in 32-bit float steps, so the first day ends at tick 431303, not 432000.
void CountRunningTime() {
  RunSeconds = static_cast<float>(static_cast<double>(RunSeconds) + 0.2);
  if (static_cast<double>(RunSeconds) - kDaySeconds > 0.0000001) {
    // Subtracts a day instead of starting at zero, so the part beyond 86400 seconds is kept.
    RunSeconds = static_cast<float>(static_cast<double>(RunSeconds) - kDaySeconds);
    ++RunDays;
  }
}

std::string ResolveSource(const std::string& music) {
  // A built-in name stands for an mp3 file in the program folder: "课间操" becomes the run directory
  // + "/课间操.mp3". Other texts, the empty one included, come back unchanged.
  for (const char* name : kBuiltInBells)
    if (music == name) return tvplat::GetRunDirectory() + "/" + name + ".mp3";
  return music;
}

enum class SourceKind { File, Folder, Stream, None };

// The order decides. An extension found anywhere makes the source a file, even in a stream
// address. A text with neither a dot nor "://" is a folder, such as "D:/bells". Only what remains
// is searched for the stream words, and a source that fits nothing rings nothing.
SourceKind KindOf(const std::string& source) {
  for (const char* ext : {".mp3", ".MP3", ".wav", ".WAV", ".mid", ".MID"})
    if (Contains(source, ext)) return SourceKind::File;
  if (!Contains(source, ".") && !Contains(source, "://")) return SourceKind::Folder;
  if (Contains(source, "mms") || Contains(source, "rtsp")) return SourceKind::Stream;
  return SourceKind::None;
}

void StartFileBell(int row, const std::string& timeText, const std::string& source,
                   const Duration& d) {
  if (!d.hasVolume) Volume = 100;
  RemainingSeconds = d.seconds;
  CurrentEventName = ActiveDayRows(4, row);
  // A folder bell may still be under way; with its timers stopped it cannot start another file
  // over this one.
  StopTimer(时钟7);
  StopTimer(时钟6);
  StartTimer(时钟4, kCountdownPeriod);
  tvplat::Delay(kOpenWait);
  // OnCountdownTick opens this file again when the piece ends early and the loop box is checked.
  LoopFile = source;
  tvplat::MediaOpen(媒体播放1, source);
  tvplat::MediaPlayFrom(媒体播放1, -1);
  if (d.hasVolume) {
    Volume = d.volume;
    tvplat::MediaSetVolume(媒体播放1, Volume, Volume);
  }
  ShowPlayingCaption(timeText + "  ", source);
  tvplat::SetCursorCell(高级表格1, row, 4);
  StartTimer(时钟13, kMarqueePeriod);
}

void StartFolderBell(int row, const std::string& source, const Duration& d) {
  // PlayFolderFile applies Volume to each file, so without this reset an earlier row's volume
  // would carry over.
  if (!d.hasVolume) Volume = 100;
  RemainingSeconds = d.seconds;
  CurrentEventName = ActiveDayRows(4, row);
  StartTimer(时钟13, kMarqueePeriod);
  // ListFolderMusic appends, so the files of the previous folder must go first.
  FolderFiles.Clear();
  StopTimer(时钟4);
  StopTimer(时钟7);
  StopTimer(时钟6);
  StartTimer(时钟4, kCountdownPeriod);
  tvplat::SetCursorCell(高级表格1, row, 4);
  if (d.hasVolume) Volume = d.volume;
  CurrentSourcePath = source;
  // Nothing plays yet. The tick of 时钟6 sees this flag, lists CurrentSourcePath, starts the first
  // file and lowers the flag, so the source has to be set before.
  FolderStartPending = true;
  StartTimer(时钟6, kFolderStartPeriod);
  // Stands for the file played first; in sequential play the watcher raises it to 2 before it
  // takes the next.
  FolderIndex = 1;
}

void StartStream(int row, const std::string& timeText, const std::string& source) {
  // The earlier bell's timers stop before the player, so the folder watcher does not take the
  // silence for the end of a file.
  StopTimer(时钟7);
  StopTimer(时钟4);
  StopTimer(时钟13);
  tvplat::MediaStop(媒体播放1);
  tvplat::Delay(kOpenWait);
  if (!Contains(source, "==")) return;
  StopTimer(时钟6);
  CurrentEventName = ActiveDayRows(4, row);
  RemainingSeconds = tvplat::ToInteger(ActiveDayRows(3, row));
  StartTimer(时钟4, kCountdownPeriod);
  ShowPlayingCaption(timeText + "  ", source);
  tvplat::SetCursorCell(高级表格1, row, 4);
  StartTimer(时钟13, kMarqueePeriod);
}

void RingRow(int row, const std::string& timeText) {
  const std::string source = ResolveSource(ActiveDayRows(2, row));
  // Must come before KindOf, which would take an empty text for a folder.
  if (source.empty()) return;
  const Duration d = ParseDuration(ActiveDayRows(3, row));
  switch (KindOf(source)) {
    case SourceKind::File:
      StartFileBell(row, timeText, source, d);
      break;
    case SourceKind::Folder:
      StartFolderBell(row, source, d);
      break;
    case SourceKind::Stream:
      StartStream(row, timeText, source);
      break;
    case SourceKind::None:
      break;
  }
}

// The first row whose time is the time text, or 0.
int FirstMatch(const std::string& timeText) {
  for (int row = 1; row <= ActiveDayRows.Rows(); ++row) {
    const std::string& time = ActiveDayRows(1, row);
    if (!time.empty() && time == timeText) return row;
  }
  return 0;
}

// The earliest second this tick scans: its own, or the first one skipped since the last tick
// scanned, when the clock went forward by at most kCatchUpSeconds. Seconds of an earlier day
// are not scanned: ActiveDayRows already holds today.
int64_t FirstSecondToScan(int64_t second, int64_t midnight) {
  if (!memory.scanning || second <= memory.lastSecond ||
      second - memory.lastSecond > kCatchUpSeconds)
    return second;
  return std::max(memory.lastSecond + 1, midnight);
}

// The latest scanned second with a matching row decides; within it the first matching row
// rings, unless it already rang at that second, and the rows after it are not looked at.
void ScanBells(const tvplat::DateTime& now) {
  const int64_t second = CivilSecond(now);
  const int64_t from = FirstSecondToScan(second, CivilSecond({now.year, now.month, now.day}));
  memory.scanning = true;
  memory.lastSecond = second;
  memory.rungAt.resize(static_cast<size_t>(ActiveDayRows.Rows()) + 1, kNever);
  for (int64_t s = second; s >= from; --s) {
    const std::string timeText = TimeText(tvplat::CivilFromMilliseconds(s * 1000));
    const int row = FirstMatch(timeText);
    if (row == 0) continue;
    if (memory.rungAt[row] == s) return;
    memory.rungAt[row] = s;
    RingRow(row, timeText);
    return;
  }
}

void ShowStatus(const std::string& timeText, const tvplat::DateTime& now) {
  tvplat::SetPartText(状态条1, 9, timeText + "  " + WeekdayNames(tvplat::GetWeekday(now)));
  tvplat::SetPartText(状态条1, 4, FormatRunningTime(RunSeconds));
}

}  // namespace

// "30+50" is 30 seconds at volume 50. "30+" has nothing to give as a volume and counts as
// "30": the bell keeps the default, as a row without a volume does.
Duration ParseDuration(const std::string& text) {
  Duration d;
  if (!Contains(text, "+")) {
    d.seconds = tvplat::ToInteger(text);
    return d;
  }
  std::vector<std::string> parts = tvplat::SplitText(text, "+");
  d.seconds = parts.empty() ? 0 : tvplat::ToInteger(parts[0]);
  // Parts after the second are ignored: "30+50+9" is still 30 seconds at volume 50.
  if (parts.size() >= 2) {
    d.hasVolume = true;
    d.volume = tvplat::ToInteger(parts[1]);
  }
  return d;
}

// A new window's scheduler has rung nothing yet.
void BindSchedulerHandlers() {
  memory = ScanMemory{};
  using tvplat::BindHandler;
  using tvplat::EventArgs;
  BindHandler("ToggleRunning", [](const EventArgs&) { ToggleRunning(); });
  BindHandler("OnSchedulerTick", [](const EventArgs&) { OnSchedulerTick(); });
}

void ToggleRunning() {
  const tvplat::UnitHandle button = tvplat::GetUnitHandle(按钮_运行);
  if (Running) {
    StopTimer(时钟1);
    StopTimer(时钟7);
    StopTimer(时钟4);
    StopTimer(时钟13);
    tvplat::SetUnitCaption(按钮_运行, "运行");
    tvplat::SetUnitCaption(透明标签9, "");
    tvplat::AddTooltip(button, "程序已停止运行", true, false);
    tvplat::MediaStop(媒体播放1);
  } else {
    tvplat::SetUnitCaption(按钮_运行, "运行中...");
    memory.scanning = false;  // the seconds while it was off are not caught up
    StartTimer(时钟1, kSchedulerPeriod);
    tvplat::AddTooltip(button, "程序正在运行中...", true, false);
  }
  Running = !Running;
}

// One reading of the clock serves the whole tick: readings of their own could straddle a
// second and build a time, or a day, that never was.
void OnSchedulerTick() {
  const tvplat::DateTime now = tvplat::GetNow();
  const std::string timeText = TimeText(now);

  CheckScheduledShutdown(timeText);
  if (tvplat::GetSecond(now) % 3 == 0 && tvplat::MediaGetState(媒体播放1) == tvplat::kMediaStopped)
    tvplat::SetWindowTitle(MainWindow, BaseCaption);
  if (Running) {
    ReturnToToday(now);
    CountRunningTime();
    ScanBells(now);
  }
  ShowStatus(timeText, now);
}

std::string FormatRunningTime(float seconds) {
  // Rounded before it is split, so 59.6 shows as 1 minute 0 seconds and not as 60 seconds. For
  // 3725.4 the rounded 3725 gives 1 hour, the remaining 125 seconds give 2 minutes, and 5 seconds
  // are left: 01时02分05秒. The days come from RunDays, not from the argument.
  const float x = std::round(seconds);  // halves away from zero
  const int hours = static_cast<int>(std::trunc(static_cast<double>(x) / 3600));
  const int minutes = static_cast<int>(std::trunc(std::fmod(x, 3600.0f) / 60.0));
  const int secs = static_cast<int>(std::fmod(x, 60.0f));
  return " " + tvplat::ToText(RunDays) + "天" + TwoDigits(hours) + "时" + TwoDigits(minutes) +
         "分" + TwoDigits(secs) + "秒";
}

}  // namespace tvapp
