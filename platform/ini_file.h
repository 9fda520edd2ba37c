// Private-profile (INI) files: GBK text, CR LF lines, sections in square brackets and
// "key=value" lines under them. Files written on Windows and LF-only files read alike.
#pragma once

#include <string>

namespace tvplat {

// The longest value a read gives, in bytes.
constexpr size_t kIniValueMax = 10239;

// The value of key in section, found regardless of the letter case of either; the empty text
// for a missing file, section or key. At most kIniValueMax bytes, cut between characters.
std::string ReadIniText(const std::string& file, const std::string& section,
                        const std::string& key);
// Replaces the key's value, or adds the key, the section or the file; every other byte of the
// file stays as it was. The new content goes to a file beside it that is renamed over the old
// one, so a crash or a full disk leaves the old file whole. False when nothing was written
// (also for a section, key or value that a line cannot hold).
bool WriteIniText(const std::string& file, const std::string& section, const std::string& key,
                  const std::string& value);

}  // namespace tvplat
