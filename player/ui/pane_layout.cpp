/*
 * Maps a click to the first Quad or Nine rectangle that strictly contains it, and returns -1
 * otherwise, which is always the case in Single.
 */
#include "player/ui/pane_layout.h"

#include <cstddef>

namespace pelvora {

int HitTestPane(LayoutMode layout, int x, int y) {
  auto first = [x, y](const auto& rects) {
    for (std::size_t i = 0; i < rects.size(); ++i)
      if (StrictlyInside(rects[i], x, y)) return static_cast<int>(i);
    return -1;
  };
  switch (layout) {
    case Quad:
      return first(kQuadRects);
    case Nine:
      return first(kNineRects);
    default:
      return -1;
  }
}

}  // namespace pelvora
