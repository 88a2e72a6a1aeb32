/*
 * Paints the skin button itself instead of leaving it to the style: a grey fill, an edge that is
 * sunken while the button is held down, and the text in black or in kDisabledText.
 */
#include "player/ui/skin_button.h"

#include <QPainter>

#include "player/ui/skin_colors.h"

namespace pelvora {

SkinButton::SkinButton(int id, const QString& text, QWidget* parent) : QPushButton(text, parent) {
  // The id is kept only as the object name.
  setObjectName(QString::number(id));
}

void SkinButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect r = rect();
  p.fillRect(r, kFieldGrey);
  DrawOuterEdge(p, r, isDown());
  // In transparent mode the text paints no background box over the grey fill.
  p.setBackgroundMode(Qt::TransparentMode);
  p.setPen(isEnabled() ? QColor(Qt::black) : kDisabledText);
  p.setFont(font());
  p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, text());
}

}  // namespace pelvora
