// Unit endpoints: reachable by the same user only.
#include "platform/endpoint.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "tests/platform/test_roots.h"

namespace tvplat {
namespace {

mode_t ModeOf(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Connects to the socket file itself and sends a toggle message.
bool RawSend(const std::string& path) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
            ::write(fd, "32885 0 0\n", 10) == 10;
  ::close(fd);
  return ok;
}

// Runs f in a child process as the user nobody; its exit code.
template <typename F>
int AsNobody(F f) {
  pid_t pid = ::fork();
  if (pid == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(99);
    ::_exit(f() ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Endpoint, TheFolderIsPrivateToTheUser) {
  tvtest::TestRoots roots;
  std::string folder = roots.Folder() + "/runtime/tollvane";
  EXPECT_EQ(EndpointFolder(), folder);
  EXPECT_EQ(ModeOf(folder), 0700u);
  ::chmod(folder.c_str(), 0755);  // loosened by someone: tightened again before use
  EXPECT_EQ(EndpointFolder(), folder);
  EXPECT_EQ(ModeOf(folder), 0700u);
}

TEST(Endpoint, AMessageArrivesAndTheEndpointGoesWithItsUnit) {
  tvtest::TestRoots roots;
  UnitHandle h = MakeUnitHandle(2);
  int fd = OpenEndpoint(h);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(EndpointAlive(h));
  int m = 0, a = 0, b = 0;
  EXPECT_FALSE(ReceiveEndpointMessage(fd, &m, &a, &b));  // the probe above sent nothing
  ASSERT_TRUE(SendEndpointMessage(h, kLabelToggleMessage, -3, 4));
  ASSERT_TRUE(ReceiveEndpointMessage(fd, &m, &a, &b));
  EXPECT_EQ(m, kLabelToggleMessage);
  EXPECT_EQ(a, -3);
  EXPECT_EQ(b, 4);
  CloseEndpoint(h, fd);
  EXPECT_FALSE(EndpointAlive(h));
  EXPECT_FALSE(std::filesystem::exists(EndpointPath(h)));
}

// A copy with the same pid in another pid namespace gets the same numbers: it must not take
// the endpoint of the one that runs. One left by a process that ended is taken over.
TEST(Endpoint, ALiveEndpointIsNeverTakenOver) {
  tvtest::TestRoots roots;
  UnitHandle h = MakeUnitHandle(2);
  int running = OpenEndpoint(h);
  ASSERT_GE(running, 0);
  EXPECT_EQ(OpenEndpoint(h), -1);
  int m = 0, a = 0, b = 0;
  EXPECT_FALSE(ReceiveEndpointMessage(running, &m, &a, &b));  // its probe, which sent nothing
  ASSERT_TRUE(SendEndpointMessage(h, kLabelToggleMessage, 1, 2));
  EXPECT_TRUE(ReceiveEndpointMessage(running, &m, &a, &b));
  ::close(running);  // ended without removing its socket file
  ASSERT_TRUE(std::filesystem::exists(EndpointPath(h)));
  int next = OpenEndpoint(h);
  EXPECT_GE(next, 0);
  CloseEndpoint(h, next);
}

TEST(Endpoint, AnotherUserCannotReachIt) {
  if (::getuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  tvtest::TestRoots roots;
  UnitHandle h = MakeUnitHandle(2);
  int fd = OpenEndpoint(h);
  ASSERT_GE(fd, 0);
  std::string path = EndpointPath(h);
  ::chmod(roots.Folder().c_str(), 0755);
  ::chmod((roots.Folder() + "/runtime").c_str(), 0755);
  EXPECT_EQ(AsNobody([&] { return RawSend(path); }), 1);
  // Even with the folder and the socket opened up, the sender's identity is checked.
  ::chmod((roots.Folder() + "/runtime/tollvane").c_str(), 0777);
  ::chmod(path.c_str(), 0777);
  EXPECT_EQ(AsNobody([&] { return RawSend(path); }), 0);
  int m = 0, a = 0, b = 0;
  EXPECT_FALSE(ReceiveEndpointMessage(fd, &m, &a, &b));
  CloseEndpoint(h, fd);
}

}  // namespace
}  // namespace tvplat
