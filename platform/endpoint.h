// Unit endpoints: a unit's handle names a Unix socket under $XDG_RUNTIME_DIR/tollvane/, served
// while the unit exists. The folder is mode 0700 and a connection from another user is refused,
// so only the same user can reach a window or send it a message.
#pragma once

#include <string>

#include "platform/units.h"

namespace tvplat {

// The message that toggles the window when it reaches the label's endpoint.
constexpr int kLabelToggleMessage = 0x8075;

// The handle of a unit of this process.
UnitHandle MakeUnitHandle(UnitId unit);
// The unit among the first count units of this process that h names, or kNoUnit.
UnitId UnitOfHandle(UnitHandle h, int count);
// The endpoint folder, created when missing; empty when it is not safe to use.
std::string EndpointFolder();
std::string EndpointPath(UnitHandle h);

// A listening, non-blocking socket for h, or -1 (also while another process serves h).
int OpenEndpoint(UnitHandle h);
void CloseEndpoint(UnitHandle h, int fd);
// A connection to h's endpoint is accepted.
bool EndpointAlive(UnitHandle h);

// Takes one pending connection. True when it brought a message ("message first second", as
// decimal text) from the same user.
bool ReceiveEndpointMessage(int listenFd, int* message, int* first, int* second);
bool SendEndpointMessage(UnitHandle h, int message, int first, int second);

}  // namespace tvplat
