// The program's own artwork, drawn in code: the window icon and the toolbar images.
#pragma once

#include <QIcon>
#include <QString>

namespace tvplat::qt {

QIcon ProgramIcon();                   // 48 x 48 and 32 x 32
QIcon ToolImage(const QString& name);  // 32 x 32: weekday, settings, hide, contact

}  // namespace tvplat::qt
