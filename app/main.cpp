// The program: the application on the Qt backend, ringing through the SDL sound device.
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/program_entry.h"
#include "platform/qt/qt_runtime.h"
#include "platform/sdl/sdl_media_player.h"

namespace {

bool Set(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

// A user started from a text console or over ssh would otherwise see only the start-up
// fault; the terminal reads UTF-8, so the line is not a system text.
void SayWhenNoGraphicalSession() {
  if (Set("DISPLAY") || Set("WAYLAND_DISPLAY") || Set("QT_QPA_PLATFORM")) return;
  std::fputs(reinterpret_cast<const char*>(
                 u8"tollvane: no graphical session (DISPLAY is not set): start it from a "
                 u8"desktop session. / 没有图形会话（未设置 DISPLAY）：请在桌面会话中启动。\n"),
             stderr);
}

}  // namespace

int main(int argc, char** argv) {
  SayWhenNoGraphicalSession();
  tvplat::qt::InstallQtRuntime(argc, argv);
  std::unique_ptr<tvplat::MediaDevice> sound = tvplat::sdl::MakeSdlMediaDevice();
  tvplat::InstallMediaDevice(sound.get());
  return tvapp::ProgramEntry();
}
