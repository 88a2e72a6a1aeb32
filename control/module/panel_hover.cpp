// The hover highlight of the side panel's buttons. Figures are drawn with the raster
// operation NOT(pen XOR screen), so that drawing a figure a second time restores the screen;
// at most one button is highlighted at any time.
#include <QPainter>

#include "control/module/telvista_ctrl.h"

namespace telvista {
namespace {

// A horizontal or vertical line from `from` towards `to`, without the end point, as the
// original line drawing does; each pixel of a figure is so drawn exactly once.
void LineTo(QPainter& p, QPoint from, QPoint to) {
  const int dx = (to.x() > from.x()) - (to.x() < from.x());
  const int dy = (to.y() > from.y()) - (to.y() < from.y());
  if (dx == 0 && dy == 0) return;
  p.drawLine(from, to - QPoint(dx, dy));
}

}  // namespace

void CTelvistaCtrl::DrawHoverFigure(int b) {
  if (canvas_.isNull() || b < 0 || b >= kPanelButtonCount) return;
  const PanelButton& k = PanelButtons_[b];
  QPainter p(&canvas_);
  p.setCompositionMode(QPainter::RasterOp_NotSourceXorDestination);
  if (k.rounded) {
    // Default pen (black) and brush (white) of a device context; a 20 x 20 corner ellipse.
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRect(k.left, k.top, k.right - k.left - 1, k.bottom - k.top - 1), 10, 10,
                      Qt::AbsoluteSize);
  } else {
    const QPoint rt(k.right, k.top), lt(k.left, k.top), lb(k.left, k.bottom), rb(k.right, k.bottom);
    p.setPen(lightPen_);
    LineTo(p, rt, lt);
    LineTo(p, lt, lb);
    p.setPen(darkPen_);
    LineTo(p, lb, rb);
    LineTo(p, rb, rt);
  }
  update(QRect(k.left, k.top, k.right - k.left + 1, k.bottom - k.top + 1));
}

void CTelvistaCtrl::OnHover(int x, int y) {
  if (StrictlyInside(SidePanel_, x, y)) {
    const int b = ButtonAt(PanelButtons_, x, y);
    if (b >= 0 && PanelButtons_[b].hovered == 0) {
      DrawHoverFigure(b);
      if (HoverIndex_ >= 0 && PanelButtons_[HoverIndex_].hovered == 1) {
        DrawHoverFigure(HoverIndex_);
        PanelButtons_[HoverIndex_].hovered = 0;
      }
      PanelButtons_[b].hovered = 1;
      HoverIndex_ = b;
    } else if (b < 0 && HoverIndex_ >= 0) {
      if (PanelButtons_[HoverIndex_].hovered == 1) {
        DrawHoverFigure(HoverIndex_);
        PanelButtons_[HoverIndex_].hovered = 0;
      }
      HoverIndex_ = -1;
    }
  } else if (HoverIndex_ >= 0) {
    DrawHoverFigure(HoverIndex_);
    PanelButtons_[HoverIndex_].hovered = 0;
    HoverIndex_ = -1;
  }
}

}  // namespace telvista
