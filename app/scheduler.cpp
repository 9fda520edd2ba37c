#include "app/scheduler.h"

namespace tvapp {

void BindSchedulerHandlers() {}

void ToggleRunning() {}
void OnSchedulerTick() {}
std::string FormatRunningTime(float) {
  return {};
}

}  // namespace tvapp
