/*
 * Draws the program's icons in code, so that no image files are needed. Each picture is painted
 * back to front on a transparent pixmap laid out on a 32 by 32 grid, and is drawn anew whenever
 * its icon is asked for. As QPixmap requires, the GUI application object must exist first.
 */
#include "platform/qt/images.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace tvplat::qt {
namespace {

// A bell: dome, rim, clapper.
QPixmap Bell(int size) {
  QPixmap pm(size, size);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  // The shapes below keep their 32-unit coordinates at any size: for size 48 the factor is 1.5, so
  // the rim's top at 23 lands at 34.5.
  p.scale(size / 32.0, size / 32.0);
  QPainterPath dome;
  dome.moveTo(6, 24);
  dome.cubicTo(9, 22, 8, 16, 9, 12);
  dome.cubicTo(10, 6, 13, 4, 16, 4);
  dome.cubicTo(19, 4, 22, 6, 23, 12);
  dome.cubicTo(24, 16, 23, 22, 26, 24);
  dome.closeSubpath();
  QLinearGradient g(8, 0, 24, 0);
  g.setColorAt(0, QColor(250, 214, 90));
  g.setColorAt(1, QColor(196, 140, 20));
  p.setPen(QPen(QColor(120, 80, 10), 1.2));
  p.setBrush(g);
  p.drawPath(dome);
  // Drawn after the dome to cover its straight lower edge at y = 24.
  p.drawRoundedRect(QRectF(5, 23, 22, 3), 1.5, 1.5);
  p.setBrush(QColor(120, 80, 10));
  p.drawEllipse(QPointF(16, 28), 2.2, 2.2);
  p.drawEllipse(QPointF(16, 3.5), 1.5, 1.5);
  return pm;
}

QPixmap Canvas() {
  QPixmap pm(32, 32);
  // A new pixmap's content is undefined until it is filled.
  pm.fill(Qt::transparent);
  return pm;
}

// A calendar page with a red header and a grid of days.
QPixmap Weekday() {
  QPixmap pm = Canvas();
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(90, 90, 110), 1));
  p.setBrush(Qt::white);
  // The half coordinates put a pen of width 1 on whole pixels: an edge at 3.5 covers 3 to 4.
  p.drawRoundedRect(QRectF(3.5, 5.5, 25, 23), 2, 2);
  p.setBrush(QColor(210, 50, 45));
  p.drawRect(QRectF(3.5, 5.5, 25, 6));
  p.setBrush(QColor(80, 80, 90));
  p.drawRect(QRectF(9, 3, 2, 5));
  p.drawRect(QRectF(21, 3, 2, 5));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(70, 110, 180));
  // The last cell (r = 2, c = 3) spans 23 to 26.5 across and 23 to 26 down, inside the page's edge
  // at 28.5.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) p.drawRect(QRectF(6.5 + c * 5.5, 14 + r * 4.5, 3.5, 3));
  return pm;
}

// A sheet with a gear: the plan settings.
QPixmap Settings() {
  QPixmap pm = Canvas();
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(90, 90, 110), 1));
  p.setBrush(QColor(245, 245, 235));
  p.drawRect(QRectF(4.5, 3.5, 18, 24));
  p.setPen(QPen(QColor(150, 150, 160), 1.5));
  for (int i = 0; i < 4; ++i) p.drawLine(QPointF(8, 9 + i * 4), QPointF(19, 9 + i * 4));
  // Moves the origin to the gear's centre, so that the teeth turn about it; the sheet has to be
  // drawn before this.
  p.translate(22, 22);
  p.setPen(QPen(QColor(60, 90, 60), 1));
  p.setBrush(QColor(90, 160, 80));
  QPainterPath gear;
  for (int i = 0; i < 8; ++i) {
    // Save and restore keep the turns from adding up: tooth 3 stands at 135 degrees, not at 0 + 45
    // + 90 + 135.
    p.save();
    p.rotate(i * 45);
    p.drawRect(QRectF(-1.5, -8.5, 3, 4));
    p.restore();
  }
  // Covers the teeth's inner ends, which reach in to 4.5 from the centre.
  p.drawEllipse(QPointF(0, 0), 6, 6);
  p.setBrush(QColor(245, 245, 235));
  p.drawEllipse(QPointF(0, 0), 2.2, 2.2);
  return pm;
}

// A window going down into the tray.
QPixmap Hide() {
  QPixmap pm = Canvas();
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(60, 70, 100), 1));
  p.setBrush(Qt::white);
  p.drawRect(QRectF(3.5, 3.5, 25, 18));
  p.setBrush(QColor(60, 110, 190));
  p.drawRect(QRectF(3.5, 3.5, 25, 4));
  QPainterPath arrow;
  arrow.moveTo(13, 10);
  arrow.lineTo(19, 10);
  arrow.lineTo(19, 17);
  arrow.lineTo(23, 17);
  arrow.lineTo(16, 24);
  arrow.lineTo(9, 17);
  arrow.lineTo(13, 17);
  arrow.closeSubpath();
  p.setBrush(QColor(40, 160, 70));
  p.setPen(QPen(QColor(20, 90, 40), 1));
  p.drawPath(arrow);
  p.setBrush(QColor(90, 90, 100));
  p.drawRect(QRectF(5, 26, 22, 3));
  return pm;
}

// An envelope: the contact message.
QPixmap Contact() {
  QPixmap pm = Canvas();
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(120, 90, 40), 1.2));
  p.setBrush(QColor(250, 236, 200));
  p.drawRect(QRectF(3.5, 8.5, 25, 17));
  p.drawLine(QPointF(3.5, 8.5), QPointF(16, 18));
  p.drawLine(QPointF(28.5, 8.5), QPointF(16, 18));
  p.setBrush(QColor(210, 50, 45));
  p.setPen(Qt::NoPen);
  // Comes last, as it lies over the envelope's upper right corner and part of the flap line.
  p.drawEllipse(QPointF(24, 9), 4, 4);
  return pm;
}

}  // namespace

QIcon ProgramIcon() {
  QIcon icon;
  // Each size is drawn by itself, so neither is a scaled copy of the other.
  icon.addPixmap(Bell(48));
  icon.addPixmap(Bell(32));
  return icon;
}

QIcon ToolImage(const QString& name) {
  if (name == QLatin1String("weekday")) return QIcon(Weekday());
  if (name == QLatin1String("settings")) return QIcon(Settings());
  if (name == QLatin1String("hide")) return QIcon(Hide());
  if (name == QLatin1String("contact")) return QIcon(Contact());
  // An unknown name gives a null icon; names must match exactly, letter case included.
  return QIcon();
}

}  // namespace tvplat::qt
