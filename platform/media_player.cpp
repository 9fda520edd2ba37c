/*
 * Passes the player calls on to the one installed device, with the path made native first. The
 * unit argument is ignored, so all units drive the same piece.
 */
#include "platform/media_player.h"

#include "platform/native_path.h"

namespace tvplat {
namespace {

MediaDevice* g_device = nullptr;

}  // namespace

void InstallMediaDevice(MediaDevice* device) {
  g_device = device;
}
MediaDevice* InstalledMediaDevice() {
  return g_device;
}

bool MediaOpen(UnitId, const std::string& path) {
  return g_device && g_device->Open(NativePath(path));
}
// The start position is ignored; play begins wherever the device stands.
bool MediaPlayFrom(UnitId, int) {
  return g_device && g_device->Play();
}
bool MediaStop(UnitId) {
  return g_device && g_device->Stop();
}
int MediaGetState(UnitId) {
  return g_device ? g_device->State() : kMediaNothingOpen;
}
bool MediaSetVolume(UnitId, int left, int right) {
  return g_device && g_device->SetVolume(left, right);
}

}  // namespace tvplat
