// The notification-area icon of a window. Its clicks arrive as TrayIconEvent with a kind.
#pragma once

#include <string>

#include "platform/units.h"

namespace tvplat {

constexpr int kTrayLeftUp = 1;      // left button released
constexpr int kTrayLeftDouble = 2;  // left double click (its second release follows as 1)
constexpr int kTrayRightUp = 3;     // right button released, or the context menu

// Shows the window's own icon in the notification area with the tip; again replaces the tip.
void SetTrayIcon(UnitId window, const std::string& tip);

}  // namespace tvplat
