// platform::Window for a QWidget: posted messages reach a handler on the widget's thread
// (the UI thread) through Qt's queued calls; invalidation schedules a repaint.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

#include "platform/window.h"

namespace platform {

class WidgetWindow : public Window {
 public:
  using Handler = std::function<void(uint32_t message, uintptr_t wParam, intptr_t lParam)>;

  // The widget must outlive this object; messages posted after its destruction are dropped.
  explicit WidgetWindow(QWidget* widget, Handler handler = {});

  void SetHandler(Handler handler);
  bool PostMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) override;
  void Invalidate(bool erase) override;
  QWidget* Widget() const { return widget_; }

 private:
  QPointer<QWidget> widget_;
  std::shared_ptr<Handler> handler_;
};

}  // namespace platform
