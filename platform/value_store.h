// The per-user value store that stands in for the registry: named int values under a root,
// kept in "values.ini" in the user's configuration folder of the program
// ($XDG_CONFIG_HOME/tollvane, by default ~/.config/tollvane).
#pragma once

#include <string>

namespace tvplat {

constexpr int kRootLocalMachine = 4;

// The int (DWORD) value of that name under the root; 0 when it is missing or not an int.
int ReadRegistryInt(int root, const std::string& name);
// Stores value under the name as an int; false when it could not be stored.
bool WriteRegistryValue(int root, const std::string& name, int value);

// The store's file (native path).
std::string ValueStorePath();

}  // namespace tvplat
