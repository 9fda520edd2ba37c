// Starting with the desktop session: an XDG autostart entry
// $XDG_CONFIG_HOME/autostart/NAME.desktop (by default ~/.config/autostart) that runs a program.
#pragma once

#include <string>

namespace tvplat {

// Registers the program at path (a system text) to start with the session under name; mode
// is kept for the caller's sake and has no other form here. True when the entry was written.
bool SetAutoRun(const std::string& name, const std::string& path, int mode);
// Removes the entry of that name; true only when there was one and it is gone.
bool CancelAutoRun(const std::string& name);

// The native path of the entry for name.
std::string AutoRunEntryPath(const std::string& name);
// The Exec value that runs exactly the native program path: quoted, with the characters the
// desktop entry format reserves escaped.
std::string DesktopExecValue(const std::string& nativeProgram);

}  // namespace tvplat
