// Carrying a bell to its end: the countdown, the single-song loop, folder playback and the
// caption marquee.
#pragma once

namespace tvapp {

void BindPlaybackHandlers();

void OnCountdownTick();
void OnFolderStartTick();
void StartFolderPlayback();
void OnFolderWatchTick();
void NextFolderSong();
void OnMarqueeTick();

// The random pick shared with try-listen: seeds from the clock, draws 1 to n, and draws again
// while the draw equals PreviousPick and n > 1. Sets RandomPick and returns it; the caller
// sets PreviousPick once the file has started.
int DrawRandomPick(int n);

}  // namespace tvapp
