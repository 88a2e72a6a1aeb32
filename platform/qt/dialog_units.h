// Dialog units of the original templates (9-point dialog font) to pixels: 1.5 pixels a unit.
#pragma once

#include <QRect>
#include <cmath>

namespace platform {

inline int DuToPx(int units) {
  return static_cast<int>(std::lround(units * 1.5));
}

// A control rectangle given as x, y, width, height in dialog units.
inline QRect DuRect(int x, int y, int w, int h) {
  return QRect(DuToPx(x), DuToPx(y), DuToPx(w), DuToPx(h));
}

}  // namespace platform
