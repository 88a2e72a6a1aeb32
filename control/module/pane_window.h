// A pane window: one of the control's 16 video windows (control id 5101 + k). It shows the
// idle picture centred until a player draws into it, takes no mouse input (clicks reach
// the control), and is the window the link's player draws into.
#pragma once

#include <QImage>
#include <QWidget>
#include <memory>

#include "platform/window.h"

namespace telvista {

class PaneWindow {
 public:
  PaneWindow(QWidget* parent, int id, const QImage& idle);
  ~PaneWindow();
  PaneWindow(const PaneWindow&) = delete;
  PaneWindow& operator=(const PaneWindow&) = delete;

  QWidget* Widget() const;
  // The handle the link gives the media library as its video window.
  platform::Window* Handle() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace telvista
