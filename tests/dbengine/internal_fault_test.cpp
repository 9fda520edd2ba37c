// Internal faults: the message on standard error, the handler (the error box), then the end of
// the process with code -1 and without the exit routines.
#include "dbengine/internal_fault.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/native_path.h"

namespace tvdb {
namespace {

// The fault text as standard error shows it.
std::string Shown(const std::string& gbk) {
  return tvplat::Utf8FromSystem(gbk);
}

TEST(InternalFault, MessageGoesToStandardErrorThenTheHandlerThenTheEnd) {
  EXPECT_EQ(InternalFaultMessage(11, "x"), "运行时出错!\n错误代码：11\n错误信息：x");
  EXPECT_EQ(InternalFaultMessage(0, "y"), "运行时出错!\n错误信息：y");
  EXPECT_EXIT(
      {
        SetInternalFaultHandler([](const std::string& message) {
          fprintf(stderr, "handler saw %zu bytes\n", message.size());
        });
        RaiseInternalFault(0, "y");
      },
      ::testing::ExitedWithCode(255), Shown("运行时出错!\n错误信息：y\nhandler saw 23 bytes"));
  // No exit routine: one that ran would end the process with its own code.
  EXPECT_EXIT(
      {
        std::atexit([] { _exit(7); });
        RaiseInternalFault(3, "z");
      },
      ::testing::ExitedWithCode(255), Shown("错误代码：3"));
}

}  // namespace
}  // namespace tvdb
