#include "app/timetable_days.h"

#include <algorithm>
#include <string>

#include "app/program_variables.h"
#include "dbengine/commands.h"
#include "platform/clock.h"
#include "platform/grid.h"
#include "platform/message_box.h"
#include "platform/program.h"
#include "platform/text.h"
#include "platform/window.h"
#include "resources/default_plan.h"
#include "resources/main_window_template.h"

namespace tvapp {
namespace {

// Leaves out the label column 0, hence the + 1 wherever the whole grid is sized.
constexpr int kDataColumns = 4;

struct ColumnDesign {
  int width;
  const char* header;  // nullptr: the label column has none
};

constexpr ColumnDesign kColumns[kDataColumns + 1] = {
    {80, nullptr},       {60, "时间"},          {285, "播放音乐路径(可下拉选歌)    音量(0-100)"},
    {85, "持续秒+音量"}, {110, "打铃事件名称"},
};

constexpr const char* kPeriodNumerals[kDayRows / 2] = {
    "第一", "第二", "第三",   "第四",   "第五",   "第六",   "第七",  "第八", "第九",
    "第十", "十一", "十二",   "十三",   "十四",   "十五",   "十六",  "十七", "十八",
    "十九", "二十", "二十一", "二十二", "二十三", "二十四", "二十五"};

constexpr const char* kMusicListItems[] = {"播放", "选择文件...", "选择目录...",
                                           "选择收音机电台..."};

// How many rows of weekday d's block the open plan holds. A short plan lacks the last rows of
// the last weekdays; those rows load empty and are never written, so that no record of another
// block (the engine moves to the last record when asked for one past it) is read or written.
int StoredRows(int d) {
  const int count = tvdb::GetRecordCount();
  // If a block starts at record 301 and the plan has 320, 320 - 301 + 1 gives 20 rows; with 300
  // records or fewer the result is clamped to 0.
  return std::clamp(count - DayBlockFirstRecord(d) + 1, 0, kDayRows);
}

// Grid column c holds field c + 1 of a plan record.
std::string ReadFieldText(int field) {
  tvdb::TypedValue v = tvdb::ReadField(tvdb::TypedValue::Int(field));
  // A value of another type shows as an empty cell.
  return v.type == tvdb::TypeText ? v.text : std::string();
}

// Runs write(r, c) for every data cell.
template <typename F>
void ForEachCell(F write) {
  for (int r = 1; r <= kDayRows; ++r)
    for (int c = 1; c <= kDataColumns; ++c) write(r, c);
}

}  // namespace

void BindTimetableDayHandlers() {
  using tvplat::BindHandler;
  using tvplat::EventArgs;
  BindHandler("SaveDay", [](const EventArgs&) { SaveDay(); });
  BindHandler("CopyDay", [](const EventArgs&) { CopyDay(); });
  BindHandler("PasteDay", [](const EventArgs&) { PasteDay(); });
  BindHandler("ClearDay", [](const EventArgs&) { ClearDay(); });
}

void SetUpTimetableGrid() {
  tvplat::SetGridColumnCount(高级表格1, kDataColumns + 1);
  tvplat::SetGridRowCount(高级表格1, kDayRows + 1);
  for (int c = 0; c <= kDataColumns; ++c) tvplat::SetColumnWidth(高级表格1, c, kColumns[c].width);
  tvplat::SetCellAlignment(高级表格1, 0, 0, kDayRows, 2, tvplat::kAlignCentre);
  tvplat::SetCellAlignment(高级表格1, 1, 2, kDayRows, 2, tvplat::kAlignLeft);
  // Starts at 1 because column 0 has a null header.
  for (int c = 1; c <= kDataColumns; ++c) tvplat::SetCellData(高级表格1, 0, c, kColumns[c].header);
  // Each numeral labels two rows: n = 1 gives rows 1 and 2, 第一次上 and 第一次下; n = 25 gives rows 49
  // and 50.
  for (int n = 1; n <= kDayRows / 2; ++n) {
    const std::string numeral = kPeriodNumerals[n - 1];
    tvplat::SetCellData(高级表格1, 2 * n - 1, 0, numeral + "次上");
    tvplat::SetCellData(高级表格1, 2 * n, 0, numeral + "次下");
  }
}

void SetUpMusicList() {
  tvplat::SetColumnType(高级表格1, 2, tvplat::kColumnDropDownList);
  for (const char* item : kMusicListItems) tvplat::AddListItem(高级表格1, item);
}

void LoadDay(int d) {
  if (d < 1 || d > 7) return;
  // An edit still open (the scheduler's return to today comes at any moment) is checked and
  // ends in the rows it was typed into, before they are replaced.
  tvplat::EndGridEdit(高级表格1);
  const int stored = StoredRows(d);
  if (stored > 0) tvdb::GotoRecord(tvdb::TypedValue::Int(DayBlockFirstRecord(d)));
  for (int r = 1; r <= kDayRows; ++r) {
    for (int c = 1; c <= kDataColumns; ++c) {
      std::string text = r <= stored ? ReadFieldText(c + 1) : std::string();
      tvplat::SetCellData(高级表格1, r, c, text);
      ActiveDayRows(c, r) = std::move(text);
    }
    if (r <= stored) tvdb::SkipRecords(tvdb::TypedValue::Int(1));
  }
  GridWeekday = d;
}

// Saves whether or not DayModified is set. The target is GridWeekday, the day last loaded, not the
// button shown as checked.
void SaveDay() {
  if (GridWeekday >= 1 && GridWeekday <= 7) {
    const int stored = StoredRows(GridWeekday);
    if (stored > 0) tvdb::GotoRecord(tvdb::TypedValue::Int(DayBlockFirstRecord(GridWeekday)));
    for (int r = 1; r <= stored; ++r) {
      for (int c = 1; c <= kDataColumns; ++c)
        tvdb::WriteField(tvdb::TypedValue::Int(c + 1),
                         tvdb::TypedValue::Text(tvplat::GetCellData(高级表格1, r, c)));
      tvdb::SkipRecords(tvdb::TypedValue::Int(1));
    }
  }
  DayModified = false;
  // Brings ActiveDayRows up to date with the saved cells; without it TryListenVolume would go on
  // using the old duration texts.
  LoadDay(GridWeekday);
  tvplat::SetUnitCaption(透明标签8, "保存成功");
  tvplat::Delay(500);
  tvplat::SetUnitCaption(透明标签8, "每次修改都要保存");
}

void CopyDay() {
  ForEachCell([](int r, int c) {
    // Takes the cells as they stand, unsaved edits included, and trims them.
    CopyBuffer(c, r) = tvplat::TrimSpaces(tvplat::GetCellData(高级表格1, r, c));
  });
  CopyBufferValid = true;
  tvplat::ShowMessageBox("当前星期复制成功,请选择别的星期进行粘贴", tvplat::kBoxOk);
}

void PasteDay() {
  if (CopyBufferValid) {
    ForEachCell([](int r, int c) { tvplat::SetCellData(高级表格1, r, c, CopyBuffer(c, r)); });
    DayModified = true;
  }
  // Runs even with nothing copied yet: the grid's own contents are then saved.
  SaveDay();
}

// Empties only the grid. The records and ActiveDayRows keep the day until SaveDay runs, which the
// set flag brings about at the next weekday click.
void ClearDay() {
  ForEachCell([](int r, int c) { tvplat::SetCellData(高级表格1, r, c, ""); });
  DayModified = true;
}

}  // namespace tvapp
