// Program entry, window loading, the message loop and the ends of the process.
#pragma once

#include <functional>
#include <string>

#include "platform/units.h"
#include "platform/window_template.h"

namespace tvplat {

using EventHandler = std::function<void(const EventArgs&)>;

// Binds the application handler that the template names; unbound names do nothing.
void BindHandler(const std::string& name, EventHandler handler);
void ClearHandlers();

// Prepares the runtime and makes the program folder the current directory.
void RuntimeStart();
// Builds the window hidden with all its units, raises WindowCreated, then WindowResized, then
// shows it. False when the window cannot be built.
bool LoadStartWindow(const WindowTemplate& tpl);
// Returns when no window of the program is left.
void RunMessageLoop();

// The exit routine run at an orderly end.
void SetExitCallback(std::function<void()> callback);
void RunExitCallback();
// Ends the process with the code at once; windows are not destroyed first.
[[noreturn]] void EndProcess(int code);

// Called by the backends: runs the handler bound to the unit's event, if any.
void DispatchEvent(UnitId unit, EventKind kind, const EventArgs& args = {});
// Called by the backends when the operator clicks a toolbar button (not a separator): a
// check-group button becomes checked, also when it already was, and unchecks the others of
// its group; then ToolBarButtonClicked is raised with the position.
void ToolButtonClicked(UnitId toolbar, int position);

}  // namespace tvplat
