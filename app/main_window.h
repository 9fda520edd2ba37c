// The main window's own handlers: layout, the close of the plan database, and the two ways
// of hiding and showing the window.
#pragma once

namespace tvapp {

// Binds every handler that the main window's template names and that the program has.
void BindMainWindowHandlers();

void OnMainWindowCreated();
void OnMainWindowResized();
void OnMainWindowDestroying();
void OnTrayIconEvent(int kind);
void OnLabelNotify(int first, int second);

}  // namespace tvapp
