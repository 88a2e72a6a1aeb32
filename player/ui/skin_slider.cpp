#include "player/ui/skin_slider.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOptionSlider>

#include "player/ui/skin_colors.h"

namespace pelvora {

namespace {

// The application's style, except that the left button takes the thumb wherever it is pressed
// on the slider. While a file plays the thumb moves on every second; a press aimed at it often
// landed on the channel beside it, which only stepped a page (ten seconds) and ignored the
// drag that followed, so the release sought back to the paged position.
class SeekSliderStyle : public QProxyStyle {
 public:
  SeekSliderStyle() : QProxyStyle(QStyleFactory::create(QApplication::style()->name())) {}
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returnData) const override {
    if (hint == SH_Slider_AbsoluteSetButtons) return Qt::LeftButton;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
  }
};

}  // namespace

SkinSlider::SkinSlider(int id, QWidget* parent) : QSlider(Qt::Horizontal, parent) {
  setObjectName(QString::number(id));
  setTickPosition(QSlider::NoTicks);
  // The slider keeps its style through a guarded pointer; the style goes with the slider.
  auto* style = new SeekSliderStyle;
  style->setParent(this);
  setStyle(style);
  connect(this, &QAbstractSlider::actionTriggered, this, [this](int action) {
    switch (action) {
      case SliderSingleStepAdd:
        Notify(TB_LINEDOWN);
        break;
      case SliderSingleStepSub:
        Notify(TB_LINEUP);
        break;
      case SliderPageStepAdd:
        Notify(TB_PAGEDOWN);
        break;
      case SliderPageStepSub:
        Notify(TB_PAGEUP);
        break;
      case SliderToMinimum:
        Notify(TB_TOP);
        break;
      case SliderToMaximum:
        Notify(TB_BOTTOM);
        break;
      case SliderMove:
        thumbMoved_ = true;
        Notify(TB_THUMBTRACK);
        break;
      default:
        break;
    }
  });
}

void SkinSlider::Notify(int code) {
  if (onScroll_) onScroll_(code);
}

QRect SkinSlider::ThumbRect() const {
  QStyleOptionSlider opt;
  initStyleOption(&opt);
  return style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, this);
}

QRect SkinSlider::ChannelRect() const {
  QStyleOptionSlider opt;
  initStyleOption(&opt);
  QRect groove = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, this);
  // The channel runs between the thumb's extreme centres, across the middle of the slider.
  const int half = ThumbRect().width() / 2;
  return QRect(QPoint(groove.left() + half, 0), QPoint(groove.right() - half, height() - 1));
}

void SkinSlider::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), kFieldGrey);
  const QRect channel = ChannelRect();
  const int middle = height() / 2;
  DrawOuterEdge(p, QRect(channel.left(), middle - 5, channel.width(), 10).adjusted(0, 3, 0, -3),
                false);
  const QRect thumb = ThumbRect();
  p.fillRect(thumb, kFieldGrey);
  DrawOuterEdge(p, thumb, isSliderDown());
}

void SkinSlider::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    tracking_ = true;
    thumbMoved_ = false;
  }
  QSlider::mousePressEvent(event);
}

void SkinSlider::mouseReleaseEvent(QMouseEvent* event) {
  QSlider::mouseReleaseEvent(event);
  if (event->button() != Qt::LeftButton || !tracking_) return;
  tracking_ = false;
  if (thumbMoved_) Notify(TB_THUMBPOSITION);
  thumbMoved_ = false;
  Notify(TB_ENDTRACK);
}

void SkinSlider::keyReleaseEvent(QKeyEvent* event) {
  QSlider::keyReleaseEvent(event);
  switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
      if (!event->isAutoRepeat()) Notify(TB_ENDTRACK);
      break;
    default:
      break;
  }
}

}  // namespace pelvora
