// The program: the application on the Qt backend, ringing through the SDL sound device.
#include <memory>

#include "app/program_entry.h"
#include "platform/qt/qt_runtime.h"
#include "platform/sdl/sdl_media_player.h"

int main(int argc, char** argv) {
  tvplat::qt::InstallQtRuntime(argc, argv);
  std::unique_ptr<tvplat::MediaDevice> sound = tvplat::sdl::MakeSdlMediaDevice();
  tvplat::InstallMediaDevice(sound.get());
  return tvapp::ProgramEntry();
}
