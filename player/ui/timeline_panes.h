// The video area of the timeline view: nine video windows shown one, four or nine at a time
// (the playback dialog's layouts), the current pane framed. Pane i always draws into video
// window i; a pane without a recording at the clock shows its idle picture, with its channel
// and "无录像". A click selects a pane, a double-click shows it alone and back.
#pragma once

#include <QWidget>
#include <array>
#include <functional>

#include "player/ui/pane_layout.h"

class QLabel;

namespace platform {
class VideoWidget;
}

namespace pelvora {

class TimelinePanes : public QWidget {
 public:
  explicit TimelinePanes(QWidget* parent);

  std::function<void(int pane)> onSelect;
  std::function<void(int pane)> onDoubleClick;

  void SetLayout(LayoutMode layout);
  LayoutMode Layout() const { return layout_; }
  void SetCurrent(int pane);
  int Current() const { return current_; }
  // The channel pane i shows (0 = none) and whether it has a recording at the clock.
  void SetChannel(int pane, int channel, bool footage);
  bool PaneVisible(int pane) const;

  platform::VideoWidget* Video(int pane) const { return videos_.at(static_cast<size_t>(pane)); }
  // The pane under a point of this widget, -1 for none.
  int PaneAt(const QPoint& pt) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  void Place();
  QRect PaneRect(int slot, int count) const;

  std::array<platform::VideoWidget*, kPaneCount> videos_{};
  std::array<QLabel*, kPaneCount> captions_{};
  std::array<int, kPaneCount> channel_{};
  std::array<int, kPaneCount> idleKey_{};  // what the idle picture shows: channel, or -channel
  LayoutMode layout_ = Quad;
  int current_ = 0;
};

}  // namespace pelvora
