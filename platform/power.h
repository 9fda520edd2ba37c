// The system's orderly power-off.
#pragma once

#include <functional>

namespace tvplat {

// Asks the system to power off (mode and force as the caller states them); false when the
// request could not be made.
bool ShutdownSystem(int mode, bool force);
// Tests see the request instead of the system (null gives the system back).
void SetShutdownRequestHook(std::function<bool(int mode, bool force)> hook);

}  // namespace tvplat
