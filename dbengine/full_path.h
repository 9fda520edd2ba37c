// Full path texts: a relative path text made absolute against the current folder.
#pragma once

#include <cstddef>
#include <string>

namespace tvdb {

// Longest full path text (a 260-byte buffer with its NUL).
constexpr size_t kMaxFullPath = 259;

// Absolute against the current folder, "." and ".." resolved; not cut.
std::string AbsolutePathText(const std::string& path);
// At most kMaxFullPath bytes, cut only between characters.
std::string CutToFullPathLength(std::string full);
// Both: what the file object and the database list take as a file's full path.
std::string FullPathText(const std::string& path);

}  // namespace tvdb
