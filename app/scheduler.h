// The run switch and the bell scheduler's tick.
#pragma once

#include <string>

namespace tvapp {

void BindSchedulerHandlers();

void ToggleRunning();
void OnSchedulerTick();
// The running-time text of the status bar; also reads RunDays.
std::string FormatRunningTime(float seconds);

}  // namespace tvapp
