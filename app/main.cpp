// The program: the application on the Qt backend.
#include "app/program_entry.h"
#include "platform/qt/qt_runtime.h"

int main(int argc, char** argv) {
  tvplat::qt::InstallQtRuntime(argc, argv);
  return tvapp::ProgramEntry();
}
