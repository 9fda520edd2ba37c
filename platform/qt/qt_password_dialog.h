// The engine's password prompt shown as a Qt dialog.
#pragma once

namespace tvplat::qt {

// Makes every password prompt of the engine show the Qt dialog (the backend does it at start).
void InstallPasswordDialog();

}  // namespace tvplat::qt
