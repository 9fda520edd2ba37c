// The media player unit (媒体播放1): one piece open at a time. The device behind it is
// installed by the program (the real sound device) or by a test (a simulated one); with none
// installed every open fails and the state reads 0.
#pragma once

#include <string>

#include "platform/units.h"

namespace tvplat {

constexpr int kMediaNothingOpen = 0;
constexpr int kMediaPlaying = 1;
constexpr int kMediaStopped = 2;  // stopped, or the piece finished by itself
constexpr int kMediaPaused = 3;

// What a sound device offers. Paths reach it in native form (UTF-8).
class MediaDevice {
 public:
  virtual ~MediaDevice() = default;
  // Closes what was open and opens the piece at its beginning; false when it cannot.
  virtual bool Open(const std::string& nativePath) = 0;
  // Plays from the current position and returns at once; a piece that ran to its end plays
  // again from its beginning.
  virtual bool Play() = 0;
  // Stops and rewinds.
  virtual bool Stop() = 0;
  virtual int State() = 0;
  // Each channel 0 to 100 (amplitude in proportion); any other value leaves that channel.
  virtual bool SetVolume(int left, int right) = 0;
};

// The device every player unit goes to; it stays owned by its creator. Null uninstalls.
void InstallMediaDevice(MediaDevice* device);
MediaDevice* InstalledMediaDevice();

// The player operations of the program. path is a system text (GBK, Windows forms understood).
bool MediaOpen(UnitId player, const std::string& path);
// from = -1: the current position.
bool MediaPlayFrom(UnitId player, int from);
bool MediaStop(UnitId player);
int MediaGetState(UnitId player);
bool MediaSetVolume(UnitId player, int left, int right);

}  // namespace tvplat
