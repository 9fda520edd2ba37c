// The open-file dialog unit (CommonDlg) and the folder browser. Both are modal for the
// program; timer and tray events are still delivered while one is open. Opening one takes the
// keyboard focus, so an open in-place editor of the grid closes (storing its text) first.
#pragma once

#include <string>

#include "platform/units.h"

namespace tvplat {

// Shows the dialog with its design's filter ("description|patterns", patterns separated by
// ';'). True when the operator chose a file; CommonDlgFileName then gives its full path.
bool CommonDlgShow(UnitId dialog);
// The path last chosen in the dialog (a system text); a cancel leaves it as it was.
std::string CommonDlgFileName(UnitId dialog);

// The folder browser with that title: the chosen folder's full path (a system text), or the
// empty text when the operator cancels.
std::string ChooseFolder(const std::string& title);

}  // namespace tvplat
