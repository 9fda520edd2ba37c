// The X11 window name (WM_NAME) of every top-level window, as UTF-8 whatever the locale.
#pragma once

class QApplication;

namespace tvplat::qt {

// The toolkit writes WM_NAME in the encoding of the process locale, which without one (C,
// POSIX, no LANG) is a Latin-1 STRING of the caption's UTF-8 bytes: window lists, taskbars and
// tools that read WM_NAME show mojibake. Installed once on the application, this rewrites it
// as UTF8_STRING, the same text as _NET_WM_NAME, each time the toolkit has set it. Only on X11.
void KeepWindowNamesUtf8(QApplication* app);

}  // namespace tvplat::qt
