/*
 * Draws the text of each label and check box over a grey box fitted to the text's bounding
 * rectangle. Only that box is painted, and the dialog's background shows everywhere else.
 */
#include "player/ui/panel_label.h"

#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>

#include "player/ui/skin_colors.h"

namespace pelvora {

PanelLabel::PanelLabel(int id, const QString& text, QWidget* parent, Qt::Alignment alignment)
    : QLabel(text, parent) {
  // With -1 the label keeps an empty object name.
  if (id != -1) setObjectName(QString::number(id));
  setAlignment(alignment);
  setWordWrap(false);
  setAutoFillBackground(false);
}

void PanelLabel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const int flags = static_cast<int>(alignment()) | Qt::TextSingleLine;
  const QRect textRect = p.fontMetrics().boundingRect(contentsRect(), flags, text());
  // The grey box is clipped to the widget's own rectangle.
  p.fillRect(textRect.intersected(rect()), kFieldGrey);
  p.setPen(isEnabled() ? QColor(Qt::black) : kDisabledText);
  p.drawText(contentsRect(), flags, text());
}

PanelCheckBox::PanelCheckBox(int id, const QString& text, QWidget* parent)
    : QCheckBox(text, parent) {
  setObjectName(QString::number(id));
  setAutoFillBackground(false);
}

void PanelCheckBox::paintEvent(QPaintEvent*) {
  QStylePainter p(this);
  QStyleOptionButton opt;
  initStyleOption(&opt);
  const QRect contents = style()->subElementRect(QStyle::SE_CheckBoxContents, &opt, this);
  const QRect textRect =
      p.fontMetrics().boundingRect(contents, Qt::AlignLeft | Qt::AlignVCenter, text());
  // The grey goes down first; the style then draws the indicator and the text over it.
  p.fillRect(textRect.intersected(rect()), kFieldGrey);
  p.drawControl(QStyle::CE_CheckBox, opt);
}

}  // namespace pelvora
