#include "platform/qt/window_name.h"

#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <cstdlib>
#include <cstring>

namespace tvplat::qt {
namespace {

class WindowNameFilter : public QObject {
 public:
  WindowNameFilter(QObject* parent, xcb_connection_t* connection)
      : QObject(parent), connection_(connection), utf8_(InternAtom("UTF8_STRING")) {}

  // The toolkit writes WM_NAME when it creates the native window and before it sends
  // WindowTitleChange; Show and WinIdChange come after the creation.
  bool eventFilter(QObject* object, QEvent* event) override {
    QEvent::Type type = event->type();
    if (type == QEvent::WindowTitleChange || type == QEvent::Show || type == QEvent::WinIdChange) {
      auto* widget = qobject_cast<QWidget*>(object);
      if (widget && widget->isWindow() && widget->testAttribute(Qt::WA_WState_Created))
        Rewrite(widget->windowHandle());
    }
    return false;
  }

 private:
  xcb_atom_t InternAtom(const char* name) {
    xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection_, 0, static_cast<uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection_, cookie, nullptr);
    xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
  }

  void Rewrite(QWindow* window) {
    // An empty title gets the program's name in _NET_WM_NAME but an empty WM_NAME, which reads
    // the same in any encoding.
    if (!window || window->title().isEmpty() || utf8_ == XCB_ATOM_NONE) return;
    QByteArray text = window->title().toUtf8();
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE,
                        static_cast<xcb_window_t>(window->winId()), XCB_ATOM_WM_NAME, utf8_, 8,
                        static_cast<uint32_t>(text.size()), text.constData());
    xcb_flush(connection_);
  }

  xcb_connection_t* connection_;
  xcb_atom_t utf8_;
};

}  // namespace

void KeepWindowNamesUtf8(QApplication* app) {
  auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
  if (!x11 || !x11->connection()) return;
  app->installEventFilter(new WindowNameFilter(app, x11->connection()));
}

}  // namespace tvplat::qt
