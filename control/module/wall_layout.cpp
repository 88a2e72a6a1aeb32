// Pane rectangles, placing the pane windows and the layout command.
#include "control/module/pane_window.h"
#include "control/module/telvista_ctrl.h"

namespace telvista {

// Overwrites Settings_.PaneRects from the current WindowNumber and the member pane area.
void CTelvistaCtrl::ComputePaneRects() {
  telvista::ComputePaneRects(Settings_, PaneArea_);
}

void CTelvistaCtrl::PlacePaneWindows() {
  UpdateViewRoles();
  // Moved out of sight first, without repainting.
  for (auto* pane : PaneWindows_) pane->Widget()->setGeometry(0, 0, 0, 0);
  FillPaneArea();
  if (Settings_.FullShow == 1) {
    // In zoom mode only the selected pane is placed, stretched over the whole pane area;
    // WindowIndex keeps WindowSelected within the index range.
    QWidget* w = PaneWindows_[WindowIndex(Settings_.WindowSelected)]->Widget();
    w->setGeometry(PaneArea_.left, PaneArea_.top, PaneArea_.right - PaneArea_.left,
                   PaneArea_.bottom - PaneArea_.top);
    w->update();
    return;
  }
  const int shown = WindowCount(Settings_.WindowNumber);
  for (int i = 0; i < shown; ++i) {
    const win::RECT& r = Settings_.PaneRects[i];
    QWidget* w = PaneWindows_[i]->Widget();
    w->setGeometry(r.left, r.top, r.right - r.left, r.bottom - r.top);
    w->update();
  }
}

void CTelvistaCtrl::SetLayout(int n) {
  if (Settings_.WindowNumber == n) return;
  Settings_.WindowNumber = n;
  // Choosing 4, 9 or 16 panes leaves zoom mode; any other value keeps FullShow as it is.
  if (n == 4 || n == 9 || n == 16) Settings_.FullShow = 0;
  ComputePaneRects();
  PlacePaneWindows();
}

}  // namespace telvista
