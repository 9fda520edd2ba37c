/*
 * Passes messages of three integers between processes of one user over Unix stream sockets, where
 * a unit's handle gives the name of the socket file. The serving side keeps the descriptor from
 * OpenEndpoint, gives it to ReceiveEndpointMessage for each pending connection and ends with
 * CloseEndpoint. The sending side needs the handle alone, since both sides build the path through
 * EndpointPath. A folder that cannot be used shows as an empty path, which the callers turn into
 * -1 or false.
 */
#include "platform/endpoint.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tvplat {
namespace {

bool FillAddress(UnitHandle h, sockaddr_un* addr) {
  std::string path = EndpointPath(h);
  // The path must leave room for its NUL: with the 108-byte sun_path of Linux, 107 characters fit
  // and 108 are refused rather than cut to another name.
  if (path.empty() || path.size() >= sizeof(addr->sun_path)) return false;
  std::memset(addr, 0, sizeof *addr);
  addr->sun_family = AF_UNIX;
  std::memcpy(addr->sun_path, path.c_str(), path.size() + 1);
  return true;
}

// A folder we own with no access for others; created with mode 0700 when missing.
bool SafeFolder(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st;
  // lstat does not follow links, so a symbolic link in the folder's place is refused even if it
  // leads to a folder of this user.
  if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
    return false;
  if ((st.st_mode & 0077) != 0 && ::chmod(path.c_str(), 0700) != 0) return false;
  return true;
}

}  // namespace

UnitHandle MakeUnitHandle(UnitId unit) {
  // The pid's low 22 bits fill bits 8 to 29, the unit bits 0 to 7, and bit 30 is set in every
  // handle, which keeps it positive and nonzero. Pid 1234 with unit 2 gives 315904 + 2 +
  // 1073741824 = 1074057730.
  int pid = static_cast<int>(::getpid()) & 0x3FFFFF;
  return static_cast<UnitHandle>((pid << 8) | (unit & 0xFF)) | (1 << 30);
}

UnitId UnitOfHandle(UnitHandle h, int count) {
  for (UnitId unit = 0; unit < count; ++unit)
    if (MakeUnitHandle(unit) == h) return unit;
  return kNoUnit;
}

std::string EndpointFolder() {
  std::string base;
  const char* xdg = std::getenv("XDG_RUNTIME_DIR");
  if (xdg && *xdg) {
    base = xdg;
  } else {
    base = "/tmp/tollvane-runtime-" + std::to_string(::getuid());
    if (!SafeFolder(base)) return {};
  }
  std::string folder = base + "/tollvane";
  return SafeFolder(folder) ? folder : std::string();
}

std::string EndpointPath(UnitHandle h) {
  std::string folder = EndpointFolder();
  if (folder.empty()) return {};
  return folder + "/" + std::to_string(h);
}

int OpenEndpoint(UnitHandle h) {
  sockaddr_un addr;
  if (!FillAddress(h, &addr)) return -1;
  // A live endpoint of this number belongs to a process with the same pid in another pid
  // namespace; taking its place would cut that process off.
  if (EndpointAlive(h)) return -1;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  ::unlink(addr.sun_path);  // left behind by a process that had this number before
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 8) != 0) {
    ::close(fd);
    return -1;
  }
  ::chmod(addr.sun_path, 0600);
  return fd;
}

void CloseEndpoint(UnitHandle h, int fd) {
  if (fd < 0) return;
  ::close(fd);
  sockaddr_un addr;
  if (FillAddress(h, &addr)) ::unlink(addr.sun_path);
}

static int Connect(UnitHandle h) {
  sockaddr_un addr;
  if (!FillAddress(h, &addr)) return -1;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool EndpointAlive(UnitHandle h) {
  int fd = Connect(h);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

bool ReceiveEndpointMessage(int listenFd, int* message, int* first, int* second) {
  // The listening socket is non-blocking, so with nothing pending this fails at once instead of
  // stalling the caller.
  int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return false;
  ucred cred{};
  socklen_t len = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != ::getuid()) {
    ::close(fd);
    return false;
  }
  // A short wait: a probe (IsWindow) connects and sends nothing.
  char buf[64];
  size_t got = 0;
  // Text may arrive in pieces: reading goes on until a newline, the peer's close, 200 ms of
  // silence or 63 bytes, which leaves the last place for the NUL that sscanf needs.
  while (got < sizeof buf - 1) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 200) <= 0) break;
    ssize_t n = ::read(fd, buf + got, sizeof buf - 1 - got);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
    if (std::memchr(buf, '\n', got)) break;
  }
  ::close(fd);
  buf[got] = '\0';
  long m = 0, a = 0, b = 0;
  if (std::sscanf(buf, "%ld %ld %ld", &m, &a, &b) != 3) return false;
  *message = static_cast<int>(m);
  *first = static_cast<int>(a);
  *second = static_cast<int>(b);
  return true;
}

bool SendEndpointMessage(UnitHandle h, int message, int first, int second) {
  int fd = Connect(h);
  if (fd < 0) return false;
  std::string line =
      std::to_string(message) + " " + std::to_string(first) + " " + std::to_string(second) + "\n";
  bool ok = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  ::close(fd);
  return ok;
}

}  // namespace tvplat
