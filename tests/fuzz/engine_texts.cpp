// Prints every text of the engine as hex bytes, one per line. The g++ build (texts compiled
// under -fexec-charset=GBK) and the clang fuzz build (literals converted to GBK escapes) must
// print the same lines.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "data_file_fixture.h"
#include "dbengine/commands.h"
#include "dbengine/errors.h"
#include "dbengine/internal_fault.h"
#include "dbengine/password_dialog.h"

namespace {

void Print(const std::string& label, const std::string& text) {
  std::printf("%s:", label.c_str());
  for (unsigned char c : text) std::printf(" %02x", c);
  std::printf("\n");
  std::fflush(stdout);
}

void PrintFault(const std::string& message) {
  Print("fault", message);
}

// The fault a command raises ends the process, so each runs in a child of its own.
void InChild(const std::function<void()>& raise) {
  const pid_t pid = fork();
  if (pid == 0) {
    tvdb::SetInternalFaultHandler(PrintFault);
    std::fclose(stderr);
    raise();
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
}

}  // namespace

int main() {
  using namespace tvdb;
  for (int i = 0; i < DbErrorTableSize; ++i)
    Print("error " + std::to_string(DbErrorTable[i].code), DbErrorTable[i].text);
  Print("error unknown", DbErrorText(-12345));
  Print("fault message", InternalFaultMessage(11, "x"));
  for (int tries = 0; tries <= 3; ++tries) {
    PasswordDialog dialog;
    dialog.tryCounter = tries;
    const PasswordDialogTexts t = dialog.Texts();
    for (const std::string* s : {&t.title, &t.prompt, &t.message, &t.ok, &t.cancel})
      Print("password " + std::to_string(tries), *s);
  }

  InChild([] { ReadField(TypedValue::Text("x")); });
  fixture::TempDir dir;
  fixture::WriteDataFile(dir.File("t.edb"), fixture::SmallLayout(1));
  if (!OpenDatabase(dir.File("t.edb"))) return 1;
  InChild([] { ReadField(TypedValue::Text("none")); });
  InChild([] { ReadField(TypedValue::Absent()); });
  CloseDatabase();
  return 0;
}
