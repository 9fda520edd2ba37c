// The system's orderly power-off through logind.
#pragma once

#include <functional>

namespace tvplat {

// Asks the system to power off: `systemctl poweroff` (with --ignore-inhibitors when forced),
// started with an argument vector; $TOLLVANE_POWEROFF_COMMAND, when set, names the program
// run in place of systemctl with the same arguments. One request per second of the clock is
// made; the calls after it within that second answer as the first did. False when the request
// could not be made; a failure, also one the command reports later by its exit code, writes
// one line on standard error. mode is the caller's and has no other form here.
bool ShutdownSystem(int mode, bool force);
// Tests see the request instead of the system (null gives the system back).
void SetShutdownRequestHook(std::function<bool(int mode, bool force)> hook);

}  // namespace tvplat
