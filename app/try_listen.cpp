#include "app/try_listen.h"

#include "app/folder_listing.h"
#include "app/playback.h"
#include "app/program_variables.h"
#include "app/scheduler.h"
#include "platform/clock.h"
#include "platform/grid.h"
#include "platform/media_player.h"
#include "platform/message_box.h"
#include "platform/program.h"
#include "platform/text.h"
#include "platform/timer.h"
#include "platform/window.h"
#include "resources/main_window_template.h"

namespace tvapp {
namespace {

bool Contains(const std::string& text, const std::string& part) {
  return tvplat::FindText(text, part) > 0;
}

// The bell in progress ends as far as its countdown, folder watcher and marquee go; the
// piece itself plays on until the tried one replaces it.
void EndBellTimers() {
  StopTimer(时钟7);
  StopTimer(时钟4);
  StopTimer(时钟13);
  tvplat::SetUnitCaption(透明标签9, "");
  tvplat::SetWindowTitle(MainWindow, BaseCaption);
}

// A stream is only shown, scrolling in the caption: the player stops instead.
void ShowStream(const std::string& text) {
  StopTimer(时钟7);
  StopTimer(时钟6);
  tvplat::Delay(990);
  tvplat::MediaStop(媒体播放1);
  ShowPlayingCaption("", text);
  StartTimer(时钟13, kMarqueePeriod);
}

void Play(const std::string& path, int volume) {
  tvplat::MediaOpen(媒体播放1, path);
  tvplat::MediaPlayFrom(媒体播放1, -1);
  tvplat::MediaSetVolume(媒体播放1, volume, volume);
}

}  // namespace

int TryListenVolume(int row, int column) {
  if (column + 1 > ActiveDayRows.Columns() || row < 1 || row > ActiveDayRows.Rows()) return 100;
  // "30+" gives no volume: the full one, as for a text without "+".
  const Duration d = ParseDuration(ActiveDayRows(column + 1, row));
  return d.hasVolume ? d.volume : 100;
}

void TryListenCell() {
  EndBellTimers();
  int r = tvplat::GetCursorRow(高级表格1);
  int c = tvplat::GetCursorColumn(高级表格1);
  if (r == -1 || c == -1) return;
  std::string text = tvplat::GetCellData(高级表格1, r, c);
  CurrentSourcePath = text;
  if ((Contains(text, "mms") || Contains(text, "rtsp")) && Contains(text, "==")) {
    ShowStream(text);
    return;
  }
  int volume = TryListenVolume(r, c);
  if (TryListenList.Count() == 0) {
    if (Contains(text, "mp3") || Contains(text, "MID")) {
      Play(text, volume);
      return;
    }
    AppendFolderMusic(text, TryListenList);
  }
  int n = TryListenList.Count();
  if (n == 0) {
    tvplat::ShowMessageBox("请确认是否选中歌曲目录而非单个歌曲文件", tvplat::kBoxOk);
    return;
  }
  int p = DrawRandomPick(n);
  Play(TryListenList(p), volume);
  PreviousPick = p;
}

void BindTryListenHandlers() {
  tvplat::BindHandler("TryListenCell", [](const tvplat::EventArgs&) { TryListenCell(); });
}

}  // namespace tvapp
