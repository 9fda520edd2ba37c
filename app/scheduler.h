// The run switch and the bell scheduler's tick.
#pragma once

#include <string>

namespace tvapp {

void BindSchedulerHandlers();

void ToggleRunning();
void OnSchedulerTick();

// A row's DurationText: its seconds, and the volume when it gives one.
struct Duration {
  int seconds = 0;
  bool hasVolume = false;
  int volume = 0;
};
Duration ParseDuration(const std::string& text);

// The running-time text of the status bar; also reads RunDays.
std::string FormatRunningTime(float seconds);

}  // namespace tvapp
