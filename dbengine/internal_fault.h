// The program's internal-fault path: a fault the program cannot go on from. The engine reports
// it here; the program installs a handler that shows the fault box before the end.
#pragma once

#include <string>

namespace tvdb {

constexpr int kInternalFaultExitCode = -1;

// number 0 when the fault has none. Never returns: the text goes to standard error, the
// handler (if any) runs, and the process ends with exit code -1 without the exit routine.
[[noreturn]] void RaiseInternalFault(int number, const std::string& text);

// "运行时出错!" with the fault's number and text, as the fault box shows it.
std::string InternalFaultMessage(int number, const std::string& text);

using InternalFaultHandler = void (*)(const std::string& message);
void SetInternalFaultHandler(InternalFaultHandler handler);

}  // namespace tvdb
