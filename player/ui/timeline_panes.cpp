/*
 * Lays out and paints the timeline view's video widgets. The constructor makes every widget and
 * its hidden channel caption once. SetLayout, SetCurrent and resizes all end in Place, which hides
 * the panes outside the layout, gives the rest their geometry from PaneRect and repaints the
 * frame. The video widgets ignore the mouse, so presses reach this widget, and PaneAt maps them
 * back to a pane by geometry. SetChannel keeps a channel and an idle key per pane, so the idle
 * picture is rebuilt only when one of them changes.
 */
#include "player/ui/timeline_panes.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

#include "platform/qt/module_fonts.h"
#include "platform/qt/video_widget.h"

namespace pelvora {

namespace {

const QColor kGap(40, 42, 46);
const QColor kCurrentFrame(255, 204, 0);

// The idle picture of a pane: its channel and whether it has a recording now.
QPixmap IdlePicture(int channel, bool footage) {
  // The idle picture has a fixed size for every pane.
  QPixmap pm(352, 288);
  pm.fill(QColor(24, 26, 30));
  // Channel 0 gives a plain dark picture with no text.
  if (channel == 0) return pm;
  QPainter p(&pm);
  p.setPen(QColor(200, 204, 210));
  p.setFont(platform::FontWithFamilies({u"WenQuanYi Zen Hei", u"SimSun"}, 28));
  p.drawText(pm.rect(), Qt::AlignCenter,
             footage ? QString::fromUtf16(u"载入中…") : QString::fromUtf16(u"无录像"));
  return pm;
}

}  // namespace

TimelinePanes::TimelinePanes(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  const QFont captionFont = platform::FontWithFamilies({u"SimSun", u"WenQuanYi Zen Hei"}, 12);
  for (int i = 0; i < kPaneCount; ++i) {
    auto* v = new platform::VideoWidget(this);
    // The object name is 6201 plus the pane index.
    v->setObjectName(QString::number(6201 + i));
    // Clicks go to this widget, which knows the panes.
    v->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Each pane starts with channel 0 and the blank picture, matching the zeroed channel_ and
    // idleKey_.
    v->SetIdlePicture(IdlePicture(0, false));
    videos_[static_cast<size_t>(i)] = v;
    // The caption is a child of the video widget, so it stays at its top-left corner wherever the
    // pane is placed.
    auto* caption = new QLabel(v);
    caption->setFont(captionFont);
    caption->setAutoFillBackground(true);
    QPalette pal = caption->palette();
    pal.setColor(QPalette::Window, QColor(0, 0, 0));
    pal.setColor(QPalette::WindowText, QColor(255, 255, 255));
    caption->setPalette(pal);
    caption->move(2, 2);
    caption->hide();
    captions_[static_cast<size_t>(i)] = caption;
  }
  Place();
}

void TimelinePanes::SetLayout(LayoutMode layout) {
  layout_ = layout;
  Place();
}

void TimelinePanes::SetCurrent(int pane) {
  // Out-of-range panes are clamped into 0 .. kPaneCount - 1 instead of rejected.
  current_ = std::clamp(pane, 0, kPaneCount - 1);
  Place();
}

bool TimelinePanes::PaneVisible(int pane) const {
  // In Single only the current pane shows; otherwise the layout's value is used as a count, and
  // the panes below it show.
  return layout_ == Single ? pane == current_ : pane < static_cast<int>(layout_);
}

void TimelinePanes::SetChannel(int pane, int channel, bool footage) {
  const auto i = static_cast<size_t>(pane);
  // The sign records footage: channel 3 gives 3 with a recording and -3 without. For channel 0
  // both give 0, and the picture is the same either way.
  const int key = footage ? channel : -channel;
  if (channel_[i] == channel && idleKey_[i] == key) return;
  channel_[i] = channel;
  idleKey_[i] = key;
  videos_[i]->SetIdlePicture(IdlePicture(channel, footage));
  QLabel* caption = captions_[i];
  if (channel == 0) {
    caption->hide();
  } else {
    // The channel is padded to two digits, so channel 5 reads 05.
    caption->setText(QString::fromUtf16(u" 通道%1 ").arg(channel, 2, 10, QLatin1Char('0')));
    caption->adjustSize();
    caption->show();
  }
}

QRect TimelinePanes::PaneRect(int slot, int count) const {
  // The grid keeps the pictures' 704 x 576 shape and is centred in the widget.
  const int cols = count == 9 ? 3 : count == 4 ? 2 : 1;
  const double aspect = 704.0 / 576.0;
  // A 2-pixel margin is kept on each side. For an 804 x 604 widget: w = 800 and h = 600; since 800
  // > 600 x 1.222, w becomes 733 and x0 = 35, y0 = 2.
  int w = width() - 4, h = height() - 4;
  if (w > h * aspect)
    w = static_cast<int>(std::lround(h * aspect));
  else
    h = static_cast<int>(std::lround(w / aspect));
  const int x0 = (width() - w) / 2, y0 = (height() - h) / 2;
  const int col = slot % cols, row = slot / cols;
  const int left = x0 + w * col / cols, right = x0 + w * (col + 1) / cols;
  const int top = y0 + h * row / cols, bottom = y0 + h * (row + 1) / cols;
  // The 1-pixel inset on each side leaves the gap in which kGap and the current frame show.
  return QRect(left + 1, top + 1, right - left - 2, bottom - top - 2);
}

void TimelinePanes::Place() {
  const int count = static_cast<int>(layout_);
  for (int i = 0; i < kPaneCount; ++i) {
    platform::VideoWidget* v = videos_[static_cast<size_t>(i)];
    if (!PaneVisible(i)) {
      v->hide();
      continue;
    }
    // In Single the current pane takes slot 0 of a one-cell grid, which is the whole area.
    v->setGeometry(PaneRect(layout_ == Single ? 0 : i, count));
    v->show();
  }
  update();
}

int TimelinePanes::PaneAt(const QPoint& pt) const {
  for (int i = 0; i < kPaneCount; ++i)
    if (PaneVisible(i) && videos_[static_cast<size_t>(i)]->geometry().contains(pt)) return i;
  return -1;
}

void TimelinePanes::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), kGap);
  // The frame is drawn only in multi-pane layouts, one pixel outside the pane with a 2-pixel pen,
  // so it lies in the gap.
  if (layout_ != Single && PaneVisible(current_)) {
    p.setPen(QPen(kCurrentFrame, 2));
    p.setBrush(Qt::NoBrush);
    p.drawRect(videos_[static_cast<size_t>(current_)]->geometry().adjusted(-1, -1, 0, 0));
  }
}

void TimelinePanes::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Place();
}

void TimelinePanes::mousePressEvent(QMouseEvent* event) {
  // A press is reported only for the left button, over a visible pane, with a callback set.
  const int pane = PaneAt(event->position().toPoint());
  if (event->button() == Qt::LeftButton && pane >= 0 && onSelect) onSelect(pane);
}

void TimelinePanes::mouseDoubleClickEvent(QMouseEvent* event) {
  const int pane = PaneAt(event->position().toPoint());
  if (event->button() == Qt::LeftButton && pane >= 0 && onDoubleClick) onDoubleClick(pane);
}

}  // namespace pelvora
