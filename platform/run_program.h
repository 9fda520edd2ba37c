// Starting other programs: always with an argument vector, never through a shell string.
#pragma once

#include <string>
#include <vector>

namespace tvplat {

// Starts argv[0] (looked up in PATH when it holds no '/') with the arguments, in a session of
// its own, without waiting. The child's pid, or -1 (errno tells why).
int SpawnDetached(const std::vector<std::string>& argv, bool endOfThisProcessOnFd3 = false);

// Runs the shell script file (a system text, relative to the current folder) with /bin/sh,
// detached, without waiting; show is the caller's window mode and has no form here. The
// script's descriptor 3 reads to its end once this process has ended, so the script can wait
// for that. False when it could not be started.
bool RunProgram(const std::string& scriptFile, bool wait, int show);

}  // namespace tvplat
