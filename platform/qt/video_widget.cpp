#include "platform/qt/video_widget.h"

#include <QImage>
#include <QMetaObject>
#include <QPainter>
#include <QResizeEvent>
#include <QTimer>

namespace platform {
namespace {

// Pictures that wait (those a decoder gives out together when it drains its reordering); a
// fifth gives the oldest way: the live view never queues for long.
constexpr size_t kMaxWaiting = 4;
// How long a picture stays on screen before the next one waiting is drawn.
constexpr std::chrono::milliseconds kShowAtLeast{10};

}  // namespace

VideoWidget::VideoWidget(QWidget* parent) : QWidget(parent), handler_(std::make_shared<Handler>()) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  width_ = width();
  height_ = height();
}

VideoWidget::~VideoWidget() = default;

void VideoWidget::SetIdlePicture(const QPixmap& picture) {
  idle_ = picture;
  update();
}

void VideoWidget::SetHandler(Handler handler) {
  auto h = std::make_shared<Handler>(std::move(handler));
  std::lock_guard lock(mu_);
  handler_ = std::move(h);
}

bool VideoWidget::PostMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  std::shared_ptr<Handler> h;
  {
    std::lock_guard lock(mu_);
    h = handler_;
  }
  // Queued to this widget: dropped by Qt if the widget is gone before it runs.
  return QMetaObject::invokeMethod(
      this,
      [h, message, wParam, lParam] {
        if (*h) (*h)(message, wParam, lParam);
      },
      Qt::QueuedConnection);
}

void VideoWidget::Invalidate(bool) {
  QMetaObject::invokeMethod(
      this, [this] { update(); }, Qt::QueuedConnection);
}

void VideoWidget::TargetSize(int* width, int* height) const {
  *width = width_.load();
  *height = height_.load();
}

void VideoWidget::PresentFrame(std::shared_ptr<const VideoFrame> frame) {
  std::lock_guard lock(mu_);
  pending_.push_back(std::move(frame));
  if (pending_.size() > kMaxWaiting) pending_.pop_front();
  clearPending_ = false;
  if (callQueued_ || timerArmed_) return;  // the call in flight takes the pictures in turn
  callQueued_ = true;
  QMetaObject::invokeMethod(
      this, [this] { TakePending(); }, Qt::QueuedConnection);
}

void VideoWidget::ClearFrame() {
  std::lock_guard lock(mu_);
  pending_.clear();
  clearPending_ = true;
  if (callQueued_) return;
  callQueued_ = true;
  QMetaObject::invokeMethod(
      this, [this] { TakePending(); }, Qt::QueuedConnection);
}

void VideoWidget::TakePending() {
  std::shared_ptr<const VideoFrame> frame;
  bool clear;
  bool more;
  {
    std::lock_guard lock(mu_);
    if (!pending_.empty()) {
      frame = std::move(pending_.front());
      pending_.pop_front();
    }
    clear = clearPending_;
    clearPending_ = false;
    callQueued_ = false;
    more = !pending_.empty() && !timerArmed_;
    timerArmed_ = timerArmed_ || more;  // the next picture comes with the timer below
  }
  if (frame) {
    shown_ = std::move(frame);
  } else if (clear) {
    shown_.reset();
  }
  update();
  if (more) {
    QTimer::singleShot(kShowAtLeast, this, [this] {
      {
        std::lock_guard lock(mu_);
        timerArmed_ = false;
      }
      TakePending();
    });
  }
}

void VideoWidget::resizeEvent(QResizeEvent* event) {
  width_ = event->size().width();
  height_ = event->size().height();
  QWidget::resizeEvent(event);
}

void VideoWidget::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (shown_) {
    const QImage image(shown_->pixels.data(), shown_->width, shown_->height, shown_->stride,
                       QImage::Format_RGB32);
    // A picture made for an earlier size is stretched until the next one arrives.
    p.drawImage(rect(), image);
    ++drawn_;
  } else if (!idle_.isNull()) {
    p.drawPixmap(rect(), idle_);
  } else {
    p.fillRect(rect(), Qt::black);
  }
}

}  // namespace platform
