#include "platform/run_program.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/native_path.h"

extern char** environ;

namespace tvplat {

int SpawnDetached(const std::vector<std::string>& argv, bool endOfThisProcessOnFd3) {
  if (argv.empty() || argv[0].empty()) {
    errno = EINVAL;
    return -1;
  }
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  posix_spawnattr_t attr;
  posix_spawn_file_actions_t actions;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  posix_spawn_file_actions_init(&actions);
  // The write end stays with this process alone (close-on-exec): when it ends, the child's
  // fd 3 reads to its end.
  int ends[2] = {-1, -1};
  if (endOfThisProcessOnFd3) {
    if (::pipe2(ends, O_CLOEXEC) != 0) return -1;
    // dup2 onto itself would keep close-on-exec: move the read end away from 3 first.
    if (ends[0] == 3) {
      const int moved = ::fcntl(ends[0], F_DUPFD_CLOEXEC, 10);
      ::close(ends[0]);
      ends[0] = moved;
    }
    posix_spawn_file_actions_adddup2(&actions, ends[0], 3);
  }
  pid_t pid = -1;
  const int e = posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (ends[0] >= 0) ::close(ends[0]);
  // The write end is deliberately kept open (and never closed) until the process ends.
  if (e != 0) {
    if (ends[1] >= 0) ::close(ends[1]);
    errno = e;
    return -1;
  }
  return pid;
}

bool RunProgram(const std::string& scriptFile, bool wait, int) {
  const int pid = SpawnDetached({"/bin/sh", NativePath(scriptFile)}, !wait);
  if (pid < 0) return false;
  if (wait) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  return true;
}

}  // namespace tvplat
