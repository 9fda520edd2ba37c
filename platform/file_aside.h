// Setting a file aside under a new name beside it, so that what replaces it loses nothing.
#pragma once

#include <string>

namespace tvplat {

// Renames the file at path (a system text) to path + suffix in its folder, never over an
// existing file: when that name is taken, "-2", "-3" ... follow the suffix. The name it got
// (a system text), or empty when the file stays where it was (missing, or the rename failed).
std::string SetFileAside(const std::string& path, const std::string& suffix);

}  // namespace tvplat
