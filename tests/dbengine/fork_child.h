// A forked child process for cross-process lock and share-mode tests. The child runs body,
// which takes its files and locks and then calls ready(status); ready reports the status to
// the parent and blocks until the parent releases the child (destructor or Release()). The
// child then ends with _exit, so it runs no destructors and no test machinery of its own.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace tvdb::fixture {

class ForkedChild {
 public:
  using Ready = std::function<void(int)>;
  // waitForRelease false: ready only reports, and the child goes on with its body at once.
  explicit ForkedChild(const std::function<void(const Ready&)>& body, bool waitForRelease = true) {
    signal(SIGPIPE, SIG_IGN);  // a child that already ended must not kill the parent
    int up[2], down[2];
    if (pipe(up) != 0 || pipe(down) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(up[0]);
      close(down[1]);
      const int out = up[1], in = down[0];
      body([out, in, waitForRelease](int status) {
        const signed char s = static_cast<signed char>(status);
        if (write(out, &s, 1) != 1) _exit(2);
        char c;
        if (waitForRelease && read(in, &c, 1) < 0) _exit(3);
      });
      _exit(0);
    }
    close(up[1]);
    close(down[0]);
    fromChild_ = up[0];
    toChild_ = down[1];
    signed char s = -100;
    if (read(fromChild_, &s, 1) == 1) status_ = s;
  }
  ~ForkedChild() { Release(); }
  ForkedChild(const ForkedChild&) = delete;
  ForkedChild& operator=(const ForkedChild&) = delete;

  pid_t pid() const { return pid_; }
  // What the child passed to ready; -100 when it never got there.
  int status() const { return status_; }

  // Lets the child end (its files close, its locks go) and waits for it.
  void Release() {
    if (pid_ <= 0) return;
    const char c = 'x';
    if (write(toChild_, &c, 1) != 1) {
    }
    close(toChild_);
    close(fromChild_);
    int ws = 0;
    waitpid(pid_, &ws, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int fromChild_ = -1, toChild_ = -1;
  int status_ = -100;
};

}  // namespace tvdb::fixture
