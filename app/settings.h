// The operator's standing settings: start with the session, skins, the scheduled power-off
// time and switch, and the two playback flags. Each is stored in the configuration file the
// moment it changes.
#pragma once

#include <cstdint>

namespace tvapp {

void BindSettingsHandlers();

struct Skin {
  uint32_t colours[3];  // grid; window and most controls; status bar (0x00BBGGRR)
  int theme;            // SetXpStyle
};
// Rows 0 to 8 are the items of 组合框_皮肤; row 9 is reached only by a stored 9.
constexpr int kSkinCount = 10;
extern const Skin SkinTable[kSkinCount];

// The name of the start-with-the-session entry.
extern const char* const kAutoRunName;

void OnAutoStartToggled();
void OnSkinChosen();
void ApplySkin();
void OnShutdownToggled();
void SaveShutdownTime();
void OnLoopSingleToggled();
void OnRandomFolderToggled();

}  // namespace tvapp
