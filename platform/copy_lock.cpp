#include "platform/copy_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/native_path.h"

namespace tvplat {
namespace {

// The lock this process holds, and the file it holds it on; kept open until the process
// ends. A different file (the configuration folder moved, as between tests) drops it.
int g_lockFd = -1;
std::string g_lockPath;

int OpenLockFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0 && (errno == EACCES || errno == EROFS))
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  return fd;
}

}  // namespace

std::string CopyLockPath() {
  return ProgramConfigFolder() + "/copy.lock";
}

bool TakeCopyLock() {
  const std::string path = CopyLockPath();
  if (g_lockFd >= 0 && g_lockPath == path) return true;
  if (g_lockFd >= 0) ::close(g_lockFd);
  g_lockFd = -1;
  g_lockPath.clear();
  if (!MakeNativeFolders(ProgramConfigFolder())) return true;
  const int fd = OpenLockFile(path);
  if (fd < 0) return true;
  int r;
  while ((r = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
  }
  if (r != 0) {
    const bool held = errno == EWOULDBLOCK;
    ::close(fd);
    return !held;
  }
  g_lockFd = fd;
  g_lockPath = path;
  return true;
}

}  // namespace tvplat
