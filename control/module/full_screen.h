// The full-screen popup (template 210): a borderless popup over the whole primary screen
// into which the selected window's player draws while it is open; a left double-click ends
// it. The control rebinds the player to its pane afterwards (ShowFullScreen).
#pragma once

#include <QDialog>

#include "control/link/channel_link.h"

namespace telvista {

class PaneWindow;

constexpr int kFullScreenTemplate = 210;

class FullScreenPopup : public QDialog {
 public:
  FullScreenPopup(QWidget* owner, ChannelLink& link);

  // The video window the player draws into while the popup is open.
  platform::Window* VideoWindow() const;

 protected:
  void showEvent(QShowEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  ChannelLink& link_;
  PaneWindow* video_;  // a child of the popup
  bool initialised_ = false;
};

}  // namespace telvista
