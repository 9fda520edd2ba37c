#include "platform/file_aside.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/native_path.h"

namespace tvplat {
namespace {

constexpr int kMaxTries = 1000;

// rename that fails with EEXIST instead of replacing; a file system without the flag gets a
// test before the rename.
bool RenameNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  struct stat st;
  if (::lstat(to.c_str(), &st) == 0) {
    errno = EEXIST;
    return false;
  }
  return ::rename(from.c_str(), to.c_str()) == 0;
}

}  // namespace

std::string SetFileAside(const std::string& path, const std::string& suffix) {
  const std::string from = NativePath(path);
  struct stat st;
  if (path.empty() || ::lstat(from.c_str(), &st) != 0) return {};
  for (int n = 1; n <= kMaxTries; ++n) {
    const std::string name = path + suffix + (n == 1 ? std::string() : "-" + std::to_string(n));
    if (RenameNoReplace(from, NativePath(name))) return name;
    if (errno != EEXIST) return {};
  }
  return {};
}

}  // namespace tvplat
