// Installs the Qt backend. No Qt header is needed to start the program on it.
#pragma once

namespace tvplat::qt {

// Creates the backend for the process (argc and argv go to the toolkit at RuntimeStart).
void InstallQtRuntime(int argc, char** argv);

}  // namespace tvplat::qt
