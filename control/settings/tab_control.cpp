/*
 * Paints a tab widget's framed panel under a bare tab bar that spans the control's width, so pages
 * placed by the dialog sit inside the frame.
 */
#include "control/settings/tab_control.h"

#include <QPainter>
#include <QStyleOptionTabWidgetFrame>

namespace telvista {

TabControl::TabControl(QWidget* parent) : QWidget(parent), tabs_(new QTabBar(this)) {
  // The painted frame supplies the base line; expansion off keeps tabs at their own widths.
  tabs_->setDrawBase(false);
  tabs_->setExpanding(false);
}

void TabControl::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  tabs_->setGeometry(0, 0, width(), tabs_->sizeHint().height());
}

void TabControl::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QStyleOptionTabWidgetFrame frame;
  frame.initFrom(this);
  // The panel starts the style's overlap above the tab bar's bottom, so the selected tab joins it.
  int top = tabs_->sizeHint().height() - style()->pixelMetric(QStyle::PM_TabBarBaseOverlap);
  frame.rect = QRect(0, top, width(), height() - top);
  frame.shape = QTabBar::RoundedNorth;
  frame.tabBarSize = tabs_->sizeHint();
  frame.tabBarRect = QRect(QPoint(0, 0), tabs_->sizeHint());
  frame.selectedTabRect = tabs_->tabRect(tabs_->currentIndex());
  frame.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
  style()->drawPrimitive(QStyle::PE_FrameTabWidget, &frame, &painter, this);
}

}  // namespace telvista
