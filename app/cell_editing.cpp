/*
 * Checks or replaces the text of the timetable cell being edited. OnGridEditBegun stores the cell
 * in EditRow and EditColumn, and the later edit steps work on that stored cell, so it has to run
 * first. A choice from the cell's list leaves its text in PendingCellText and raises
 * PendingCellCommit; OnGridEditEnded writes that text to a music cell and lowers the flag again. A
 * typed time is checked at the same end point.
 */
#include "app/cell_editing.h"

#include <boost/regex.hpp>

#include "app/program_variables.h"
#include "platform/dialogs.h"
#include "platform/grid.h"
#include "platform/media_player.h"
#include "platform/message_box.h"
#include "platform/program.h"
#include "platform/text.h"
#include "platform/window.h"
#include "resources/main_window_template.h"

namespace tvapp {
namespace {

constexpr int kTimeColumn = 1;
constexpr int kMusicColumn = 2;

// The time cell's text is searched for the pattern, not matched whole; the length check
// makes the match the whole text.
std::string FirstTimeMatch(const std::string& text) {
  static const boost::regex pattern("[0-2]\\d:[0-5]\\d:[0-5]\\d", boost::regex::perl);
  boost::smatch match;
  if (!boost::regex_search(text, match, pattern)) return {};
  return match.str(0);
}

void ReportWrongTime() {
  tvplat::ShowMessageBox(
      "输入格式不正确或时间错误，请重输入！\r\n\r\n格式为：小时：分钟：秒钟\r\n00:00:00",
      tvplat::kBoxOk | tvplat::kBoxErrorIcon, "Marlovex智能公共广播系统 提示您...");
  // The refused text is removed and the cursor put back on the cell; an empty time passes the
  // check in OnGridEditEnded, so the user may also leave the row without one.
  tvplat::SetCellData(高级表格1, EditRow, EditColumn, "");
  tvplat::SetCursorCell(高级表格1, EditRow, EditColumn);
}

void ChooseFile() {
  // The present text is the default, so a cancelled dialog writes back what the cell already held.
  PendingCellText = tvplat::GetCellData(高级表格1, EditRow, EditColumn);
  if (tvplat::CommonDlgShow(通用对话框1)) PendingCellText = tvplat::CommonDlgFileName(通用对话框1);
  // If the change of focus itself ends the edit, that end writes nothing because the flag is not
  // yet raised; the direct call below does the write.
  tvplat::FocusUnit(高级表格1);
  PendingCellCommit = true;
  OnGridEditEnded();
}

// The cell keeps its text: it is written back when the editor closes.
void PlayCell() {
  std::string text = tvplat::GetCellData(高级表格1, EditRow, EditColumn);
  PendingCellText = text;
  PendingCellCommit = true;
  tvplat::MediaOpen(媒体播放1, text);
  tvplat::MediaPlayFrom(媒体播放1, -1);
  tvplat::MediaSetVolume(媒体播放1, Volume, Volume);
}

void ChooseFolder() {
  PendingCellText = tvplat::ChooseFolder("选择多播文件夹");
  PendingCellCommit = true;
  tvplat::FocusUnit(高级表格1);
  OnGridEditEnded();
}

}  // namespace

bool IsValidTimeText(const std::string& text) {
  // Both tests are needed: "112:30:45" contains the match "12:30:45" but has 9 bytes, so it is
  // refused.
  return !FirstTimeMatch(text).empty() && tvplat::TextLength(text) == 8;
}

void OnGridEditBegun() {
  EditRow = tvplat::GetCursorRow(高级表格1);
  EditColumn = tvplat::GetCursorColumn(高级表格1);
  DayModified = true;
}

void OnGridEditEnded() {
  if (EditColumn == kTimeColumn) {
    std::string time = tvplat::GetCellData(高级表格1, EditRow, kTimeColumn);
    // An empty time is accepted, since ScanBells passes over such a row.
    if (tvplat::TextLength(time) > 0 && !IsValidTimeText(time)) ReportWrongTime();
  }
  if (EditColumn == kMusicColumn && PendingCellCommit) {
    tvplat::SetCellData(高级表格1, EditRow, kMusicColumn, PendingCellText);
    PendingCellCommit = false;
  }
}

void OnGridListItemChosen(int, int, const std::string& item) {
  // Drops what an earlier choice left, so an item that sets no text, such as the radio one, cannot
  // commit an old one.
  PendingCellText.clear();
  PendingCellCommit = false;
  if (item == "选择文件...") {
    ChooseFile();
  } else if (item == "播放") {
    PlayCell();
  } else if (item == "选择目录...") {
    ChooseFolder();
  } else if (item == "选择收音机电台...") {
    tvplat::FocusUnit(高级表格1);
  }
}

void OnGridCursorChanged() {
  TryListenList.Clear();
}

void BindCellEditingHandlers() {
  using tvplat::EventArgs;
  tvplat::BindHandler("OnGridEditBegun", [](const EventArgs&) { OnGridEditBegun(); });
  tvplat::BindHandler("OnGridEditEnded", [](const EventArgs&) { OnGridEditEnded(); });
  tvplat::BindHandler("OnGridListItemChosen",
                      [](const EventArgs& e) { OnGridListItemChosen(e.a, e.b, e.text); });
  tvplat::BindHandler("OnGridCursorChanged", [](const EventArgs&) { OnGridCursorChanged(); });
}

}  // namespace tvapp
