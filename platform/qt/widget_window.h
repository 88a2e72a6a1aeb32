// platform::Window for a QWidget: posted messages reach a handler on the widget's thread
// (the UI thread) through Qt's queued calls; invalidation schedules a repaint.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <mutex>

#include "platform/window.h"

namespace platform {

class WidgetWindow : public Window {
 public:
  using Handler = std::function<void(uint32_t message, uintptr_t wParam, intptr_t lParam)>;

  // The widget must outlive this object; messages posted after its destruction are dropped.
  // Posting races with the widget's destruction, so owners release the media players that
  // post here before they destroy the widget.
  explicit WidgetWindow(QWidget* widget, Handler handler = {});

  void SetHandler(Handler handler);
  bool PostMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) override;
  void Invalidate(bool erase) override;
  QWidget* Widget() const { return widget_; }

 private:
  QPointer<QWidget> widget_;
  std::mutex handlerMutex_;  // PostMessage reads the handler from media threads
  std::shared_ptr<Handler> handler_;
};

}  // namespace platform
