#include "app/playback.h"

namespace tvapp {

void BindPlaybackHandlers() {}

void OnCountdownTick() {}
void OnFolderStartTick() {}
void StartFolderPlayback() {}
void OnFolderWatchTick() {}
void NextFolderSong() {}
void OnMarqueeTick() {}
int DrawRandomPick(int) {
  return 1;
}

}  // namespace tvapp
