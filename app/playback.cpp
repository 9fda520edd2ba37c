#include "app/playback.h"

#include <set>
#include <string>

#include "app/folder_listing.h"
#include "app/program_variables.h"
#include "platform/controls.h"
#include "platform/media_player.h"
#include "platform/program.h"
#include "platform/random.h"
#include "platform/text.h"
#include "platform/window.h"
#include "resources/main_window_template.h"

namespace tvapp {
namespace {

constexpr int kMarqueeReturnTicks = 10;
constexpr int kMarqueeStep = 2;

void ShowCountdown(const std::string& text) {
  tvplat::SetUnitCaption(透明标签9, text);
}

// The countdown reached 0: the bell ends, whatever plays.
void EndBell() {
  tvplat::MediaStop(媒体播放1);
  FolderFiles.Clear();
  StopTimer(时钟4);
  StopTimer(时钟7);
  StopTimer(时钟13);
  ShowCountdown("");
}

// A bell whose duration is 0 or less (or has no digits) lasts as long as its piece: it plays
// once and ends when the player stops, instead of counting down into negative seconds and,
// with the loop on, never ending. A folder plays its first file only.
bool OpenEnded() {
  return RemainingSeconds <= 0;
}

void OnOpenEndedTick() {
  if (tvplat::MediaGetState(媒体播放1) == tvplat::kMediaPlaying) {
    ShowCountdown(CurrentEventName + "----正在播放中...");
  } else {
    EndBell();
  }
}

// The folder's files that failed to open since one last played. A file that cannot be opened
// (empty, cut off, not sound at all) leaves nothing open; it counts as a file that ended, so
// the watcher's next tick starts the next one, until every file of the folder has failed.
std::set<int> g_unplayable;

bool NothingPlayable(int n) {
  return static_cast<int>(g_unplayable.size()) >= n;
}

void PlayFolderFile(int p, bool random) {
  const std::string& file = FolderFiles(p);
  if (random) PreviousPick = p;
  if (!tvplat::MediaOpen(媒体播放1, file)) {
    g_unplayable.insert(p);
    return;
  }
  g_unplayable.clear();
  tvplat::MediaPlayFrom(媒体播放1, -1);
  tvplat::MediaSetVolume(媒体播放1, Volume, Volume);
  ShowPlayingCaption("", file);
}

// The length of the character at text[i]: the GBK rule, and the four bytes of a GB18030
// character (a native file name may hold one), so the marquee never shows half of either.
size_t CharacterLength(const std::string& text, size_t i) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  if (byte(i) >= 0x81 && i + 3 < text.size() && byte(i + 1) >= 0x30 && byte(i + 1) <= 0x39 &&
      byte(i + 2) >= 0x81 && byte(i + 3) >= 0x30 && byte(i + 3) <= 0x39)
    return 4;
  return static_cast<size_t>(tvplat::CharLengthAt(text, i));
}

// The caption without its first two bytes; a cut inside a character takes the rest of that
// character too.
std::string DropLeadingBytes(const std::string& caption, size_t count) {
  size_t at = 0;
  while (at < count && at < caption.size()) at += CharacterLength(caption, at);
  return at < caption.size() ? caption.substr(at) : std::string();
}

}  // namespace

void BindPlaybackHandlers() {
  using tvplat::BindHandler;
  using tvplat::EventArgs;
  BindHandler("OnCountdownTick", [](const EventArgs&) { OnCountdownTick(); });
  BindHandler("OnFolderStartTick", [](const EventArgs&) { OnFolderStartTick(); });
  BindHandler("OnFolderWatchTick", [](const EventArgs&) { OnFolderWatchTick(); });
  BindHandler("NextFolderSong", [](const EventArgs&) { NextFolderSong(); });
  BindHandler("OnMarqueeTick", [](const EventArgs&) { OnMarqueeTick(); });
}

void OnCountdownTick() {
  if (OpenEnded()) {
    OnOpenEndedTick();
    return;
  }
  --RemainingSeconds;
  ShowCountdown(CurrentEventName + "----正在播放中...离播放结束还有" +
                tvplat::ToText(RemainingSeconds) + "秒");
  if (RemainingSeconds == 0) {
    EndBell();
    return;
  }
  if (tvplat::MediaGetState(媒体播放1) != tvplat::kMediaStopped) return;
  // Between two files of a folder the watcher starts the next one; ending the bell or
  // replaying LoopFile here would cut the folder short whenever this tick came first.
  if (tvplat::TimerPeriod(时钟7) != 0) return;
  if (tvplat::CheckBoxChecked(选择框2)) {
    tvplat::MediaOpen(媒体播放1, LoopFile);
    tvplat::MediaPlayFrom(媒体播放1, -1);
  } else {
    ShowCountdown("");
    StopTimer(时钟4);
    StopTimer(时钟13);
  }
}

void OnFolderStartTick() {
  if (!FolderStartPending) return;
  StartFolderPlayback();
  StopTimer(时钟6);
  FolderStartPending = false;
}

void StartFolderPlayback() {
  ListFolderMusic();
  g_unplayable.clear();
  const int n = FolderFiles.Count();
  if (n == 0) return;
  const bool random = tvplat::CheckBoxChecked(选择框1);
  PlayFolderFile(random ? DrawRandomPick(n) : 1, random);
  StartTimer(时钟7, kFolderWatchPeriod);
}

void OnFolderWatchTick() {
  if (tvplat::TimerPeriod(时钟4) == 0) return;
  const int state = tvplat::MediaGetState(媒体播放1);
  if (state != tvplat::kMediaStopped && state != tvplat::kMediaNothingOpen) return;
  const int n = FolderFiles.Count();
  if (n == 0 || OpenEnded() || NothingPlayable(n)) return;
  ++FolderIndex;
  if (FolderIndex > n) FolderIndex = 1;
  const bool random = tvplat::CheckBoxChecked(选择框1);
  PlayFolderFile(random ? DrawRandomPick(n) : FolderIndex, random);
}

void NextFolderSong() {
  tvplat::MediaStop(媒体播放1);
}

void OnMarqueeTick() {
  if (++MarqueeTicks > kMarqueeReturnTicks) {
    MarqueeTicks = 0;
    tvplat::SetWindowTitle(MainWindow, MarqueeCaption);
  }
  tvplat::SetWindowTitle(MainWindow,
                         DropLeadingBytes(tvplat::WindowTitle(MainWindow), kMarqueeStep));
}

void ShowPlayingCaption(const std::string& prefix, const std::string& path) {
  tvplat::SetWindowTitle(MainWindow, prefix + CurrentEventName + "  正在播放  " + path);
  MarqueeCaption = tvplat::WindowTitle(MainWindow);
}

int DrawRandomPick(int n) {
  tvplat::SeedRandom();
  do {
    RandomPick = tvplat::RandomBetween(1, n);
  } while (RandomPick == PreviousPick && n > 1);
  return RandomPick;
}

}  // namespace tvapp
