// What the end-to-end script needs that the X tools do not offer:
//   e2e_tool close WINDOW          asks a window to close as a window manager's close box does
//   e2e_tool notify HANDLE M A B   sends message M with A and B to a unit's endpoint
//   e2e_tool alive HANDLE          exit code 0 when the endpoint accepts a connection
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/endpoint.h"

namespace {

int Close(unsigned long window) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return 2;
  XEvent e;
  std::memset(&e, 0, sizeof e);
  e.xclient.type = ClientMessage;
  e.xclient.window = window;
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, window, False, NoEventMask, &e);
  XSync(d, False);
  XCloseDisplay(d);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "close") == 0)
    return Close(std::strtoul(argv[2], nullptr, 0));
  if (argc == 6 && std::strcmp(argv[1], "notify") == 0)
    return tvplat::SendEndpointMessage(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]),
                                       std::atoi(argv[5]))
               ? 0
               : 1;
  if (argc == 3 && std::strcmp(argv[1], "alive") == 0)
    return tvplat::EndpointAlive(std::atoi(argv[2])) ? 0 : 1;
  std::fprintf(stderr, "usage: e2e_tool close WINDOW | notify HANDLE M A B | alive HANDLE\n");
  return 2;
}
