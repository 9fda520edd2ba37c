// The program's frame: its entry, the exit routine and the immediate end.
#pragma once

namespace tvapp {

// The process's own entry; returns the exit code of a normal end.
int ProgramEntry();
// Binds every handler of the program to the names the window template gives them.
void BindProgramHandlers();
// Gives the program arrays their shapes; runs before any window exists.
void InitGlobals();
// The exit routine: releases every text, array and the folder-listing object.
void FreeGlobals();
// Ends the program at once from inside a handler: FreeGlobals, then the end of the process
// with the code. The window is not destroyed, so its destroying handler does not run.
[[noreturn]] void ServiceExit(int code);

}  // namespace tvapp
