#include "platform/power.h"

namespace tvplat {
namespace {

std::function<bool(int, bool)> g_hook;

}  // namespace

bool ShutdownSystem(int mode, bool force) {
  if (g_hook) return g_hook(mode, force);
  return false;
}

void SetShutdownRequestHook(std::function<bool(int, bool)> hook) {
  g_hook = std::move(hook);
}

}  // namespace tvplat
