// Colours and edges of the playback dialog's own look: one grey for buttons, slider and
// label backgrounds, raised and sunken one-pixel edges.
#pragma once

#include <QColor>
#include <QRect>

class QPainter;

namespace pelvora {

inline const QColor kFieldGrey(155, 158, 162);
inline const QColor kGridGrey(102, 102, 102);
inline const QColor kDisabledText(85, 85, 85);

// A one-pixel outer edge on all four sides of r: light top and left, dark bottom and right
// when raised; the other way round when sunken.
void DrawOuterEdge(QPainter& painter, const QRect& r, bool sunken);

}  // namespace pelvora
