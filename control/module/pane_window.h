// A pane window: one of the control's 16 video windows (control id 5101 + k), and the
// full-screen popup's video window. A platform::VideoWidget that the link's player draws
// into; without a picture it shows its idle content. It takes no mouse input, so clicks
// and double-clicks reach the window below it (the control, the popup).
#pragma once

#include <QImage>
#include <functional>

#include "platform/qt/video_widget.h"

namespace telvista {

class PaneWindow : public platform::VideoWidget {
 public:
  // Idle content: `idle` centred, the rest filled with its top-left pixel's colour, as a
  // static window centres its bitmap.
  PaneWindow(QWidget* parent, int id, const QImage& idle);
  // Idle content drawn by `paintIdle` over the whole window.
  PaneWindow(QWidget* parent, int id, std::function<void(QPainter&, const QRect&)> paintIdle);

  QWidget* Widget() { return this; }
  platform::Window* Handle() { return this; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::function<void(QPainter&, const QRect&)> paintIdle_;
};

}  // namespace telvista
