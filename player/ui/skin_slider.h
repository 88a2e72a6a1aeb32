// The seek slider of the playback dialog: a horizontal trackbar without tick marks, drawn in
// the dialog's grey with raised edges, that reports its scroll events with the trackbar's
// notification codes (thumb track while dragging, end track at release). A left press anywhere
// on it puts the thumb under the pointer and drags it from there.
#pragma once

#include <QSlider>
#include <functional>

namespace pelvora {

// Notification codes of a trackbar's scroll messages.
enum TrackbarCode : int {
  TB_LINEUP = 0,
  TB_LINEDOWN = 1,
  TB_PAGEUP = 2,
  TB_PAGEDOWN = 3,
  TB_THUMBPOSITION = 4,
  TB_THUMBTRACK = 5,
  TB_TOP = 6,
  TB_BOTTOM = 7,
  TB_ENDTRACK = 8,  // SB_ENDSCROLL
};

class SkinSlider : public QSlider {
 public:
  using ScrollHandler = std::function<void(int code)>;

  SkinSlider(int id, QWidget* parent);
  // Called for every scroll event by the operator; position changes made by code are silent.
  void SetScrollHandler(ScrollHandler handler) { onScroll_ = std::move(handler); }

  // Where the thumb and the channel are drawn (and where the thumb takes the mouse).
  QRect ThumbRect() const;
  QRect ChannelRect() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;

 private:
  void Notify(int code);

  ScrollHandler onScroll_;
  bool tracking_ = false;    // a mouse press in the slider not yet released
  bool thumbMoved_ = false;  // the thumb was dragged since the press
};

}  // namespace pelvora
