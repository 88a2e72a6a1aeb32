// The mouse over the control: selection of a pane, zoom by double-click, and the dispatch of
// button messages to the side panel (panel_commands.cpp) and the hover highlight
// (panel_hover.cpp).
#include <QMouseEvent>

#include "control/module/telvista_ctrl.h"

namespace telvista {

void CTelvistaCtrl::SelectPaneAt(int x, int y) {
  if (!StrictlyInside(PaneArea_, x, y) || Settings_.FullShow != 0) return;
  const int i = PaneAt(Settings_, x, y);
  if (i < 0 || i == Settings_.WindowSelected) return;
  DrawFrames(i, Settings_.WindowSelected);
  Settings_.WindowSelected = i;
  UpdateViewRoles();
}

void CTelvistaCtrl::ToggleZoomAt(int x, int y) {
  if (!StrictlyInside(PaneArea_, x, y)) return;
  Settings_.FullShow = Settings_.FullShow == 0 ? 1 : 0;
  PlacePaneWindows();
}

void CTelvistaCtrl::mousePressEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  if (event->button() == Qt::LeftButton) {
    if (StrictlyInside(SidePanel_, p.x(), p.y()))
      OnPanelPress(p.x(), p.y());
    else
      SelectPaneAt(p.x(), p.y());
  } else if (event->button() == Qt::RightButton) {
    SelectPaneAt(p.x(), p.y());
  }
  QWidget::mousePressEvent(event);
}

void CTelvistaCtrl::mouseReleaseEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  if (event->button() == Qt::LeftButton) OnPanelRelease(p.x(), p.y());
  QWidget::mouseReleaseEvent(event);
}

void CTelvistaCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  if (event->button() == Qt::LeftButton) ToggleZoomAt(p.x(), p.y());
  // Not the base class: it would treat the double-click as a second press.
  event->accept();
}

void CTelvistaCtrl::mouseMoveEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  OnHover(p.x(), p.y());
  QWidget::mouseMoveEvent(event);
}

}  // namespace telvista
