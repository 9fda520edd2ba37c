// What the harnesses of the program's text files share: a folder that every root the program
// may touch points into, and the names that a damaged file seems to hold, to read before and
// after a write.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "fuzz_support.h"
#include "platform/native_path.h"
#include "tests/platform/test_roots.h"

namespace tvdb::fuzz {

inline const tvtest::TestRoots& Roots() {
  static tvtest::TestRoots roots;
  return roots;
}

inline std::string AsText(const Bytes& b) {
  return std::string(b.begin(), b.end());
}

// Section and key names as a reader of the file would take them, roughly: between '[' and ']'
// of a line, and before its first '='; with the names given, at most six of each.
inline std::vector<std::pair<std::string, std::string>> NamesToProbe(const std::string& file,
                                                                     const std::string& section,
                                                                     const std::string& key) {
  auto trim = [](std::string s) {
    const size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t\r");
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
  };
  std::vector<std::string> sections{section}, keys{key};
  for (size_t at = 0; at < file.size();) {
    const size_t lf = file.find('\n', at);
    const std::string line = trim(file.substr(at, lf == std::string::npos ? lf : lf - at));
    at = lf == std::string::npos ? file.size() : lf + 1;
    const size_t close = line.find(']'), eq = line.find('=');
    if (!line.empty() && line[0] == '[' && close != std::string::npos && sections.size() < 6)
      sections.push_back(trim(line.substr(1, close - 1)));
    else if (eq != std::string::npos && keys.size() < 6)
      keys.push_back(trim(line.substr(0, eq)));
  }
  std::vector<std::pair<std::string, std::string>> names;
  for (const std::string& s : sections)
    for (const std::string& k : keys) names.push_back({s, k});
  return names;
}

// Equal but for the case of ASCII letters: names a reader may take for one another.
inline bool MaybeSameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if ((a[i] | 0x20) != (b[i] | 0x20)) return false;
  return true;
}

// Printable ASCII without blanks, brackets, '=' or quotes: a name or value that every line
// holds, so that no write of it may be refused.
inline bool PlainText(const std::string& s) {
  for (char c : s)
    if (c <= ' ' || c > '~' || c == '[' || c == ']' || c == '=' || c == '"') return false;
  return true;
}

}  // namespace tvdb::fuzz
