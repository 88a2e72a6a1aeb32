/*
 * Adapts a QWidget to platform::Window: PostMessage takes a snapshot of the current handler under
 * a mutex and queues a call to it on the widget's thread, while Invalidate queues a repaint.
 * QPointer turns a destroyed widget into a dropped post.
 */
#include "platform/qt/widget_window.h"

#include <QMetaObject>

namespace platform {

WidgetWindow::WidgetWindow(QWidget* widget, Handler handler)
    : widget_(widget), handler_(std::make_shared<Handler>(std::move(handler))) {}

void WidgetWindow::SetHandler(Handler handler) {
  // Replaced as a whole: a message already queued keeps the handler it was posted with.
  auto replacement = std::make_shared<Handler>(std::move(handler));
  std::lock_guard lock(handlerMutex_);
  handler_ = std::move(replacement);
}

bool WidgetWindow::PostMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  QWidget* w = widget_.data();
  // QPointer reads null once the widget is destroyed; the post then fails and returns false.
  if (w == nullptr) return false;
  std::shared_ptr<Handler> h;
  {
    std::lock_guard lock(handlerMutex_);
    h = handler_;
  }
  // Queued, not direct, so the handler always runs on the widget's thread, whichever media thread
  // posted.
  return QMetaObject::invokeMethod(
      w,
      [h, message, wParam, lParam] {
        if (h && *h) (*h)(message, wParam, lParam);
      },
      Qt::QueuedConnection);
}

// Also queued, so callers on any thread never touch the widget directly.
void WidgetWindow::Invalidate(bool) {
  QWidget* w = widget_.data();
  if (w != nullptr)
    QMetaObject::invokeMethod(
        w, [w] { w->update(); }, Qt::QueuedConnection);
}

}  // namespace platform
