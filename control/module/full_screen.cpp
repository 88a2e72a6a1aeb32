#include "control/module/full_screen.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include "control/module/pane_window.h"
#include "control/module/telvista_ctrl.h"

namespace telvista {
namespace {

// Black with the hint at (0, 0) in the default font and colours (black text on white).
QImage PopupBackground(QSize size) {
  QImage img(size, QImage::Format_RGB32);
  img.fill(Qt::black);
  QPainter p(&img);
  const QString hint = QStringLiteral(u"双击鼠标左键退出全屏");
  const QRect text = p.fontMetrics().boundingRect(hint);
  p.fillRect(QRect(0, 0, text.width() + 1, p.fontMetrics().height()), Qt::white);
  p.setPen(Qt::black);
  p.drawText(QPoint(0, p.fontMetrics().ascent()), hint);
  return img;
}

}  // namespace

FullScreenPopup::FullScreenPopup(QWidget* owner, ChannelLink& link)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint), link_(link) {
  setObjectName(QString::number(kFullScreenTemplate));
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  video_ = std::make_unique<PaneWindow>(this, 0, PopupBackground(screen.size()));
  video_->Widget()->setGeometry(0, 0, screen.width(), screen.height());
}

FullScreenPopup::~FullScreenPopup() = default;

platform::Window* FullScreenPopup::VideoWindow() const {
  return video_->Handle();
}

void FullScreenPopup::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (initialised_) return;
  initialised_ = true;
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  setGeometry(0, 0, screen.width(), screen.height());
  video_->Widget()->setGeometry(0, 0, screen.width(), screen.height());
  if (link_.Player != -1) link_.BindPlayerWindow(video_->Handle());
}

void FullScreenPopup::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) accept();
}

void CTelvistaCtrl::ShowFullScreen() {
  ChannelLink& link = SelectedLink();
  if (link.Running == 0) return;
  {
    FullScreenPopup popup(this, link);
    popup.exec();
  }
  // The player the link holds now goes back to its pane.
  if (link.Player != -1) link.BindPlayerWindow(link.VideoWindow);
}

}  // namespace telvista
