/*
 * Draws a pane's picture through VideoWidget while a frame is shown, and its idle content
 * otherwise.
 */
#include "control/module/pane_window.h"

#include <QPainter>

namespace telvista {

PaneWindow::PaneWindow(QWidget* parent, int id, const QImage& idle)
    : PaneWindow(parent, id, [idle](QPainter& p, const QRect& r) {
        // A null image gives a black fill. Otherwise, for a 352 x 288 window and a 100 x 50 image,
        // the image lands at (126, 119).
        p.fillRect(r, idle.isNull() ? QColor(Qt::black) : QColor(idle.pixel(0, 0)));
        p.drawImage((r.width() - idle.width()) / 2, (r.height() - idle.height()) / 2, idle);
      }) {}

PaneWindow::PaneWindow(QWidget* parent, int id,
                       std::function<void(QPainter&, const QRect&)> paintIdle)
    : VideoWidget(parent), paintIdle_(std::move(paintIdle)) {
  setObjectName(QString::number(id));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setGeometry(0, 0, 0, 0);
  show();
}

void PaneWindow::paintEvent(QPaintEvent* event) {
  if (ShownFrame()) {
    VideoWidget::paintEvent(event);
    return;
  }
  QPainter p(this);
  paintIdle_(p, rect());
}

}  // namespace telvista
