// Path texts made full the way the format's own platform does it: lexically, against the
// current folder, under the GBK rule, in a buffer of 260 bytes.
#include "dbengine/full_path.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <vector>

#include "platform/gbk_scan.h"
#include "platform/native_path.h"

namespace tvdb {
namespace {

bool IsDrivePath(const std::string& p) {
  return p.size() >= 2 && p[1] == ':' && std::isalpha(static_cast<unsigned char>(p[0]));
}

bool IsSep(char c) {
  return c == '/' || c == '\\';
}

// Drops "." components, resolves ".." against the component before it and drops empty
// components, under the GBK rule (a '\' that is the second byte of a character stays).
std::string Normalise(const std::string& path) {
  size_t rootEnd = 0;
  if (IsDrivePath(path)) rootEnd = 2;
  while (rootEnd < path.size() && IsSep(path[rootEnd])) ++rootEnd;
  const std::string root = path.substr(0, rootEnd);
  struct Part {
    char sep;
    std::string text;
  };
  std::vector<Part> parts;
  char sep = 0;
  std::string current;
  auto flush = [&] {
    if (current == "." || current.empty()) {
    } else if (current == ".." && !parts.empty() && parts.back().text != "..") {
      parts.pop_back();
    } else if (current == ".." && !root.empty()) {
      // above the root: stays at the root
    } else {
      parts.push_back({sep, current});
    }
    current.clear();
  };
  for (size_t i = rootEnd; i < path.size();) {
    if (tvplat::GbkCharLength(path.data(), path.size(), i) == 2) {
      current.append(path, i, 2);
      i += 2;
    } else if (IsSep(path[i])) {
      flush();
      sep = path[i];
      ++i;
    } else {
      current.push_back(path[i]);
      ++i;
    }
  }
  flush();
  std::string out = root;
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k > 0) out.push_back(parts[k].sep ? parts[k].sep : '/');
    out += parts[k].text;
  }
  return out;
}

}  // namespace

// Absolute against the current folder, "." and ".." resolved lexically (as the platform the
// format comes from does: "x/.." needs no folder x). A path that starts with a separator or
// a drive letter is already absolute.
std::string AbsolutePathText(const std::string& path) {
  std::string full;
  if (!path.empty() && (IsSep(path[0]) || IsDrivePath(path))) {
    full = path;
  } else {
    std::string cwd;
    std::vector<char> buffer(4096);
    while (getcwd(buffer.data(), buffer.size()) == nullptr && errno == ERANGE)
      buffer.resize(buffer.size() * 2);
    cwd = tvplat::SystemText(buffer.data());
    full = cwd;
    if (full.empty() || !IsSep(full.back())) full.push_back('/');
    full += path;
  }
  return Normalise(full);
}

// Cut only between characters.
std::string CutToFullPathLength(std::string full) {
  if (full.size() > kMaxFullPath) {
    size_t cut = 0;
    for (size_t i = 0; i < kMaxFullPath;) {
      const size_t step = tvplat::GbkCharLength(full.data(), full.size(), i);
      if (i + step > kMaxFullPath) break;
      i += step;
      cut = i;
    }
    full.resize(cut);
  }
  return full;
}

std::string FullPathText(const std::string& path) {
  return CutToFullPathLength(AbsolutePathText(path));
}

}  // namespace tvdb
