#include "control/module/full_screen.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include "control/module/pane_window.h"
#include "control/module/telvista_ctrl.h"
#include "tkl_player/TKL_PlayerExt.h"

namespace telvista {
namespace {

// Black with the hint at (0, 0) in the default font and colours (black text on white).
void PaintPopup(QPainter& p, const QRect& r) {
  p.fillRect(r, Qt::black);
  const QString hint = QStringLiteral(u"双击鼠标左键退出全屏");
  const QFontMetrics m = p.fontMetrics();
  p.fillRect(QRect(0, 0, m.horizontalAdvance(hint), m.height()), Qt::white);
  p.setPen(Qt::black);
  p.drawText(QPoint(0, m.ascent()), hint);
}

}  // namespace

FullScreenPopup::FullScreenPopup(QWidget* owner, ChannelLink& link)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint), link_(link) {
  setObjectName(QString::number(kFullScreenTemplate));
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  video_ = new PaneWindow(this, 0, &PaintPopup);
  video_->Widget()->setGeometry(0, 0, screen.width(), screen.height());
}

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
  // The full-screen view keeps full quality under load as long as any pane does.
  TKL_SetWindowViewRole(video_->Handle(), TKL_VIEW_FULL_SCREEN);
  if (link_.Player != -1) link_.BindPlayerWindow(video_->Handle());
}

void FullScreenPopup::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) accept();
}

void CTelvistaCtrl::ShowFullScreen() {
  ChannelLink& link = SelectedLink();
  if (link.Running == 0) return;
  FullScreenPopup popup(this, link);
  popup.exec();
  // The player the link holds now goes back to its pane, before the popup's window goes.
  if (link.Player != -1) link.BindPlayerWindow(link.VideoWindow);
  TKL_SetWindowViewRole(popup.VideoWindow(), TKL_VIEW_NORMAL);
}

}  // namespace telvista
