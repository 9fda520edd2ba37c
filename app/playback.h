// Carrying a bell to its end: the countdown, the single-song loop, folder playback and the
// caption marquee.
#pragma once

#include <string>

#include "platform/timer.h"
#include "platform/units.h"

namespace tvapp {

void BindPlaybackHandlers();

void OnCountdownTick();
void OnFolderStartTick();
void StartFolderPlayback();
void OnFolderWatchTick();
void NextFolderSong();
void OnMarqueeTick();

// The playing caption: prefix + CurrentEventName + "  正在播放  " + path in the window's
// title, which the marquee then brings back as read from the window.
void ShowPlayingCaption(const std::string& prefix, const std::string& path);

// The random pick shared with try-listen: seeds from the clock, draws 1 to n, and draws again
// while the draw equals PreviousPick and n > 1. Sets RandomPick and returns it; the caller
// sets PreviousPick once the file has started.
int DrawRandomPick(int n);

// The playback timers' periods, and their start and stop as every bell handler writes them.
constexpr int kCountdownPeriod = 1000;   // 时钟4
constexpr int kFolderStartPeriod = 200;  // 时钟6
constexpr int kFolderWatchPeriod = 200;  // 时钟7
constexpr int kMarqueePeriod = 500;      // 时钟13

inline void StartTimer(tvplat::UnitId timer, int ms) {
  tvplat::SetTimerPeriod(timer, ms);
}
inline void StopTimer(tvplat::UnitId timer) {
  tvplat::SetTimerPeriod(timer, 0);
}

}  // namespace tvapp
