/*
 * Lists, in drawing order, which artwork tile goes where for given bounds and side panel. Later
 * blits overwrite earlier ones: the corners cover the ends of the edge strips, and the side panel
 * is drawn last, over the fillers.
 */
#include "control/module/wall_plan.h"

namespace telvista {

std::vector<ArtworkBlit> ArtworkBlits(const win::RECT& bounds, const win::RECT& side) {
  const int b = bounds.bottom;
  const int l = side.left;
  const int t = side.top;
  std::vector<ArtworkBlit> out;
  for (int x = 0; x < l; x += 45) out.push_back({kArtTopEdge, x, 0, 45, 18});
  for (int y = 0; y < b - 16; y += 37) out.push_back({kArtLeftEdge, 0, y, 10, 37});
  for (int x = 26; x < l; x += 26) out.push_back({kArtBottomEdge, x, b - 16, 26, 16});
  out.push_back({kArtTopLeft, 0, 0, 17, 34});
  out.push_back({kArtBottomLeft, 0, b - 16, 26, 16});
  out.push_back({kArtPanelFoot, l, b - 21, 92, 21});
  if (b - 21 > 351) {
    // Example: for bottom 400, 379 > 351, so n = (400 - 353) / 20 = 2, with fillers at y 359 and
    // 339.
    const int n = (b - 353) / 20;
    for (int i = 0, y = b - 41; i < n; ++i, y -= 20) out.push_back({kArtFiller, l, y, 92, 20});
  }
  out.push_back({kArtSidePanel, l, t, 92, 351});
  return out;
}

}  // namespace telvista
