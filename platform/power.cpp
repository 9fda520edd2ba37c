/*
 * Turns a power-off call into a child process and leaves a detached thread to wait for its exit
 * code, so the caller learns only whether the start worked.
 */
#include "platform/power.h"

#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "platform/run_program.h"

namespace tvplat {
namespace {

std::function<bool(int, bool)> g_hook;
std::time_t g_lastSecond = -1;
bool g_lastResult = false;

void ReportFailure(const std::string& why) {
  std::fprintf(stderr, "tollvane: power-off request failed: %s\n", why.c_str());
}

bool RequestPowerOff(bool force) {
  const char* replaced = std::getenv("TOLLVANE_POWEROFF_COMMAND");
  // The variable's whole text becomes argv[0] and is not split at blanks; an empty one counts as
  // unset.
  std::vector<std::string> argv{replaced && *replaced ? replaced : "systemctl", "poweroff"};
  if (force) argv.push_back("--ignore-inhibitors");
  const int pid = SpawnDetached(argv);
  if (pid < 0) {
    ReportFailure(argv[0] + ": " + std::strerror(errno));
    return false;
  }
  // The answer comes later; the GUI thread does not wait for it.
  std::thread([pid, name = argv[0]] {
    int status = 0;
    // Runs after the caller has returned, hence the copies of pid and name; the wait also reaps
    // the child.
    while (::waitpid(pid, &status, 0) < 0) {
      if (errno != EINTR) return;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
      ReportFailure(name + " ended with " +
                    (WIFEXITED(status) ? "exit code " + std::to_string(WEXITSTATUS(status))
                                       : "signal " + std::to_string(WTERMSIG(status))));
  }).detach();
  return true;
}

}  // namespace

bool ShutdownSystem(int mode, bool force) {
  if (g_hook) return g_hook(mode, force);
  const std::time_t now = std::time(nullptr);
  if (now == g_lastSecond) return g_lastResult;
  // A failure is kept as well, so a new try starts only once the second has changed.
  g_lastSecond = now;
  g_lastResult = RequestPowerOff(force);
  return g_lastResult;
}

void SetShutdownRequestHook(std::function<bool(int, bool)> hook) {
  g_hook = std::move(hook);
}

}  // namespace tvplat
