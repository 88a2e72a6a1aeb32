/*
 * Paints the module icon in code at 16 and 32 pixels. Each size is drawn from the same 32-unit
 * design, scaled to fit, and both are collected in one QIcon.
 */
#include "control/settings/module_icon.h"

#include <QPainter>
#include <QPixmap>

namespace telvista {
namespace {

// A video camera on a blue tile: body, lens and a red recording dot.
QPixmap DrawIcon(int size) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  // All coordinates below are in a 32×32 design; at 16 pixels the scale is 0.5.
  p.scale(size / 32.0, size / 32.0);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x1f, 0x4e, 0x8c));
  p.drawRoundedRect(QRectF(1, 1, 30, 30), 5, 5);
  p.setBrush(QColor(0xf2, 0xf2, 0xf2));
  p.drawRoundedRect(QRectF(5, 10, 16, 13), 2, 2);
  p.drawPolygon(QPolygonF({QPointF(21, 14), QPointF(28, 10), QPointF(28, 23), QPointF(21, 19)}));
  p.setBrush(QColor(0x1f, 0x4e, 0x8c));
  // The blue disc over the light body forms the lens.
  p.drawEllipse(QPointF(13, 16.5), 4, 4);
  p.setBrush(QColor(0xe0, 0x30, 0x30));
  p.drawEllipse(QPointF(8, 7), 2, 2);
  return pixmap;
}

}  // namespace

QIcon ModuleIcon() {
  QIcon icon;
  // Both sizes are added so Qt can pick the closer one for small and big icon slots.
  icon.addPixmap(DrawIcon(16));
  icon.addPixmap(DrawIcon(32));
  return icon;
}

}  // namespace telvista
