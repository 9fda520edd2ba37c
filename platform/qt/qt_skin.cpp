// The look of units: the window themes as Fusion palettes, background colours, greyed units.
#include <QAbstractItemView>
#include <QApplication>
#include <QEvent>
#include <QPalette>
#include <QStyle>
#include <QWidget>

#include "platform/qt/qt_backend.h"
#include "platform/skin.h"

namespace tvplat::qt {
namespace {

QColor FromColourRef(uint32_t colour) {
  return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

struct Theme {
  QColor window, button, base, highlight;
};

// The three tints stand for the blue, olive green and silver schemes.
QPalette ThemePalette(int theme) {
  QPalette p = QApplication::style()->standardPalette();
  static const Theme themes[] = {
      {},
      {QColor(0xDE, 0xE8, 0xF7), QColor(0xCE, 0xDD, 0xF3), QColor(0xFF, 0xFF, 0xFF),
       QColor(0x31, 0x6A, 0xC5)},
      {QColor(0xEC, 0xEE, 0xDC), QColor(0xDA, 0xE0, 0xBE), QColor(0xFF, 0xFF, 0xFF),
       QColor(0x93, 0xA0, 0x70)},
      {QColor(0xEE, 0xEE, 0xF2), QColor(0xE0, 0xDF, 0xE3), QColor(0xFF, 0xFF, 0xFF),
       QColor(0xB2, 0xB4, 0xBF)},
  };
  if (theme <= kThemeNone || theme > kThemeSilver) return p;
  const Theme& t = themes[theme];
  p.setColor(QPalette::Window, t.window);
  p.setColor(QPalette::Button, t.button);
  p.setColor(QPalette::Base, t.base);
  p.setColor(QPalette::Highlight, t.highlight);
  return p;
}

}  // namespace

bool QtRuntime::UnitDisabled(UnitId unit) {
  QWidget* w = Widget(unit);
  return w && !w->isEnabled();
}

void QtRuntime::SetUnitDisabled(UnitId unit, bool disabled) {
  if (QWidget* w = Widget(unit)) w->setEnabled(!disabled);
}

void QtRuntime::SetBackColour(UnitId unit, uint32_t colour) {
  QWidget* w = Widget(unit);
  if (!w) return;
  // The grid's colour is that of its cells; every other unit's is its background.
  auto* view = qobject_cast<QAbstractItemView*>(w);
  const QPalette::ColorRole role = view ? QPalette::Base : QPalette::Window;
  if (colour == kOwnBackColour) {
    w->setPalette(QPalette());  // nothing of its own: it follows the theme again
    if (!view && !w->isWindow()) w->setAutoFillBackground(false);
    return;
  }
  QPalette p = w->palette();
  p.setColor(role, FromColourRef(colour));
  w->setPalette(p);
  if (!view) w->setAutoFillBackground(true);
}

void QtRuntime::SetXpStyle(int theme) {
  QApplication::setPalette(ThemePalette(theme));
  // The toolkit tells its widgets of a new application palette only while its own loop runs;
  // the start-up sets the theme before that, so every widget is told here.
  QEvent changed(QEvent::ApplicationPaletteChange);
  for (QWidget* w : QApplication::allWidgets()) QCoreApplication::sendEvent(w, &changed);
}

}  // namespace tvplat::qt
