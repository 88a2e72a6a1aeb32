#include "control/module/pane_window.h"

#include <QPainter>
#include <QPointer>

#include "platform/qt/widget_window.h"

namespace telvista {
namespace {

class IdlePane : public QWidget {
 public:
  IdlePane(QWidget* parent, const QImage& idle) : QWidget(parent), idle_(idle) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    p.drawImage((width() - idle_.width()) / 2, (height() - idle_.height()) / 2, idle_);
  }

 private:
  QImage idle_;
};

}  // namespace

struct PaneWindow::Impl {
  QPointer<QWidget> widget;
  std::unique_ptr<platform::WidgetWindow> handle;
};

PaneWindow::PaneWindow(QWidget* parent, int id, const QImage& idle) : impl_(new Impl) {
  auto* w = new IdlePane(parent, idle);
  w->setObjectName(QString::number(id));
  w->setAttribute(Qt::WA_TransparentForMouseEvents);
  w->setGeometry(0, 0, 0, 0);
  w->show();
  impl_->widget = w;
  impl_->handle = std::make_unique<platform::WidgetWindow>(w);
}

PaneWindow::~PaneWindow() = default;

QWidget* PaneWindow::Widget() const {
  return impl_->widget.data();
}
platform::Window* PaneWindow::Handle() const {
  return impl_->handle.get();
}

}  // namespace telvista
