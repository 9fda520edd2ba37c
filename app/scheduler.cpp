/*
 * Compares the clock with the day's timetable on each timer tick and starts the bell whose time
 * has come. OnSchedulerTick makes the time text; while Running is set, it passes through ScanBells
 * to RingRow, which resolves the row's music, decides what kind of source it is and calls the
 * matching starter. The starters set RemainingSeconds, CurrentEventName and the playback timers,
 * and from there the playback handlers carry the bell to its end. ToggleRunning switches the
 * scheduler's timer on and off.
 */
#include "app/scheduler.h"

#include <cmath>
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

// Milliseconds, so five ticks a second; CountRunningTime adds 0.2 for each and has to change with
// it.
constexpr int kSchedulerPeriod = 200;
constexpr int kOpenWait = 990;
constexpr int kDaySeconds = 86400;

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

void ReturnToToday() {
  const int today = tvplat::GetWeekday(tvplat::GetNow());
  // Runs on every tick but acts only on a difference, at midnight or when another day is shown;
  // the display then returns to today.
  if (today == ShownWeekday) return;
  // Unchecks the old button while ShownWeekday still names it.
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

// The first row whose time is the time text rings; the rows after it are not looked at.
void ScanBells(const std::string& timeText) {
  for (int row = 1; row <= ActiveDayRows.Rows(); ++row) {
    const std::string& time = ActiveDayRows(1, row);
    if (time.empty() || time != timeText) continue;
    RingRow(row, timeText);
    return;
  }
}

void ShowStatus(const std::string& timeText) {
  const int today = tvplat::GetWeekday(tvplat::GetNow());
  tvplat::SetPartText(状态条1, 9, timeText + "  " + WeekdayNames(today));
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

void BindSchedulerHandlers() {
  using tvplat::BindHandler;
  using tvplat::EventArgs;
  BindHandler("ToggleRunning", [](const EventArgs&) { ToggleRunning(); });
  BindHandler("OnSchedulerTick", [](const EventArgs&) { OnSchedulerTick(); });
}

void ToggleRunning() {
  const tvplat::UnitHandle button = tvplat::GetUnitHandle(按钮_运行);
  if (Running) {
    // Stopped ahead of MediaStop below, because a stopped player makes the folder watcher start
    // the next file and the countdown replay the loop file.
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
    StartTimer(时钟1, kSchedulerPeriod);
    tvplat::AddTooltip(button, "程序正在运行中...", true, false);
  }
  Running = !Running;
}

void OnSchedulerTick() {
  const int hour = tvplat::GetHour(tvplat::GetNow());
  const int minute = tvplat::GetMinute(tvplat::GetNow());
  const int second = tvplat::GetSecond(tvplat::GetNow());
  const std::string timeText = TwoDigits(hour) + ":" + TwoDigits(minute) + ":" + TwoDigits(second);

  CheckScheduledShutdown(timeText);
  // At seconds 0, 3, 6 and so on, the plain title replaces what the marquee left once nothing
  // plays.
  if (second % 3 == 0 && tvplat::MediaGetState(媒体播放1) == tvplat::kMediaStopped)
    tvplat::SetWindowTitle(MainWindow, BaseCaption);
  if (Running) {
    // Comes before ScanBells, so a change of day at midnight is dealt with before the rows are
    // searched.
    ReturnToToday();
    CountRunningTime();
    ScanBells(timeText);
  }
  ShowStatus(timeText);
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
