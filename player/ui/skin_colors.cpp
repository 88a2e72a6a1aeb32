/*
 * Draws the dialog's one-pixel outer edge, using three edge colours that stay private to this
 * file.
 */
#include "player/ui/skin_colors.h"

#include <QPainter>

namespace pelvora {
namespace {
const QColor kEdgeLight(255, 255, 255);
const QColor kEdgeDark(64, 64, 64);
const QColor kEdgeShadow(110, 112, 116);
}  // namespace

void DrawOuterEdge(QPainter& painter, const QRect& r, bool sunken) {
  // A rectangle narrower or shorter than 2 pixels gets no edge.
  if (r.width() < 2 || r.height() < 2) return;
  // A sunken edge uses the shadow grey rather than the dark grey at top and left.
  const QColor topLeft = sunken ? kEdgeShadow : kEdgeLight;
  const QColor bottomRight = sunken ? kEdgeLight : kEdgeDark;
  // save and restore leave the caller's pen as it was.
  painter.save();
  painter.setPen(topLeft);
  painter.drawLine(r.topLeft(), r.topRight());
  painter.drawLine(r.topLeft(), r.bottomLeft());
  painter.setPen(bottomRight);
  painter.drawLine(r.bottomLeft(), r.bottomRight());
  painter.drawLine(r.topRight(), r.bottomRight());
  painter.restore();
}

}  // namespace pelvora
