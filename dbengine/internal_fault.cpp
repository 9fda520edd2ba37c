#include "dbengine/internal_fault.h"

#include <unistd.h>

#include "platform/native_path.h"

namespace tvdb {
namespace {

InternalFaultHandler g_handler = nullptr;

void WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

}  // namespace

std::string InternalFaultMessage(int number, const std::string& text) {
  std::string message = "运行时出错!";
  if (number != 0) message += "\n错误代码：" + std::to_string(number);
  message += "\n错误信息：" + text;
  return message;
}

void SetInternalFaultHandler(InternalFaultHandler handler) {
  g_handler = handler;
}

void RaiseInternalFault(int number, const std::string& text) {
  const std::string message = InternalFaultMessage(number, text);
  // Standard error first: the handler's box may never come back (no display, a hung server).
  WriteAll(STDERR_FILENO, tvplat::Utf8FromSystem(message) + "\n");
  if (g_handler != nullptr) g_handler(message);
  // No exit routine: nothing of the program's state is flushed or destroyed on the way out.
  _exit(kInternalFaultExitCode);
}

}  // namespace tvdb
