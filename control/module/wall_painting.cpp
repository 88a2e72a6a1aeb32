// The control's draw routine, the selection frames and the pane area fill.
#include <QPaintEvent>
#include <QPainter>

#include "control/module/telvista_ctrl.h"
#include "control/module/wall_artwork.h"
#include "control/module/wall_plan.h"

namespace telvista {
namespace {

// The closed outline 2 pixels outside a pane rectangle.
QRect FrameOf(const win::RECT& r) {
  // A 1-pixel outline of QRect(x, y, w, h) covers x .. x + w.
  return QRect(r.left - 2, r.top - 2, r.right - r.left + 4, r.bottom - r.top + 4);
}

}  // namespace

// Redraws the whole offscreen canvas_: the background, then the artwork tiles in ArtworkBlits
// order, then every frame. paintEvent only copies canvas_ to the screen. Does nothing until
// canvas_ exists.
void CTelvistaCtrl::OnDraw() {
  if (canvas_.isNull()) return;
  const win::RECT bounds{0, 0, canvas_.width(), canvas_.height()};
  {
    QPainter p(&canvas_);
    p.fillRect(canvas_.rect(), QColor(kWallBackground));
    for (const ArtworkBlit& b : ArtworkBlits(bounds, SidePanel_))
      p.drawImage(QRect(b.x, b.y, b.w, b.h), Artwork(b.resource), QRect(0, 0, b.w, b.h));
  }
  DrawFrames(Settings_.WindowSelected, -1);
  update();
}

void CTelvistaCtrl::DrawFrames(int newSelected, int oldSelected) {
  // No frames are drawn in zoom mode.
  if (Settings_.FullShow == 1 || canvas_.isNull()) return;
  const int shown = WindowCount(Settings_.WindowNumber);
  QPainter p(&canvas_);
  p.setPen(QPen(QColor(kWallBackground), 1));
  p.setBrush(Qt::NoBrush);
  // Erasing means drawing in the background colour: -1 erases every shown frame, otherwise only
  // the old selection's frame is erased.
  if (oldSelected < 0) {
    for (int i = 0; i < shown; ++i) p.drawRect(FrameOf(Settings_.PaneRects[i]));
  } else if (oldSelected < kWindowCount) {
    p.drawRect(FrameOf(Settings_.PaneRects[oldSelected]));
  }
  p.setPen(QPen(QColor(kSelectedFrame), 1));
  // The new frame is drawn only when its pane is among the shown panes.
  if (newSelected >= 0 && newSelected < shown)
    p.drawRect(FrameOf(Settings_.PaneRects[newSelected]));
  update();
}

void CTelvistaCtrl::FillPaneArea() {
  if (canvas_.isNull()) return;
  QPainter p(&canvas_);
  // Clears the whole pane area to the background colour, so images left by panes that have since
  // moved do not stay behind.
  p.fillRect(QRect(PaneArea_.left, PaneArea_.top, PaneArea_.right - PaneArea_.left,
                   PaneArea_.bottom - PaneArea_.top),
             QColor(kWallBackground));
  update();
}

void CTelvistaCtrl::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  // Copies only the damaged part of canvas_.
  p.drawImage(event->rect(), canvas_, event->rect());
}

void CTelvistaCtrl::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Rebuilds the canvas every time the widget is shown.
  OnDraw();
}

}  // namespace telvista
