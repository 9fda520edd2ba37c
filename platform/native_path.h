// System path texts (GBK, '\' or '/' between folders, maybe a drive letter) and native
// Linux paths (UTF-8). Plan files and settings may come from Windows, so both forms hold.
#pragma once

#include <string>

namespace tvplat {

// GBK -> UTF-8 through GB18030; '\' becomes '/'; "X:" maps to the root folder of drive X:
// $TOLLVANE_DRIVE_X when set, else C is $XDG_CONFIG_HOME/tollvane (~/.config/tollvane) and
// every other letter $XDG_DATA_HOME/tollvane/drive-x. A path that begins with the program
// folder's system text (then '/', '\' or its end) keeps that folder as registered, a '\' in
// its name included; only the rest is converted.
std::string NativePath(const std::string& systemPath);
// The program folder (native, without a trailing '/'), whose own name is never a Windows path.
void RegisterProgramFolder(const std::string& nativeFolder);
// The user's configuration folder: $XDG_CONFIG_HOME, by default ~/.config (native).
std::string UserConfigHome();
// The program's folder in the user's configuration: $XDG_CONFIG_HOME/tollvane, by default
// ~/.config/tollvane (native).
std::string ProgramConfigFolder();
// Creates the native folder and the missing folders above it, each with mode 0700; true when
// the folder exists afterwards.
bool MakeNativeFolders(const std::string& folder);
// When the path starts with a drive letter whose root folder is missing, creates that folder
// (and missing folders above it) with mode 0700, as a fresh account has no configuration
// folder yet. False when the root cannot be made; true for paths without a drive letter.
bool EnsureDriveRoot(const std::string& systemPath);
// UTF-8 (a native name, a widget's text) -> system text (GB18030). A byte of a native name that
// is not UTF-8 gets an escape of its own, so every native name survives:
// Utf8FromSystem(SystemText(name)) == name for every byte string, and
// SystemText(Utf8FromSystem(text)) == text for every GB18030 text.
std::string SystemText(const std::string& utf8);
// System text (GBK/GB18030) -> UTF-8, for native names, widgets and the terminal.
std::string Utf8FromSystem(const std::string& text);

}  // namespace tvplat
