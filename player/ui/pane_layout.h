// Where the nine playback panes lie in the dialog's client area, and which pane a click hits.
#pragma once

#include <array>

#include "platform/win_types.h"

namespace pelvora {

// The dialog's layout: one pane alone, a 2 x 2 grid or a 3 x 3 grid.
enum LayoutMode : int { Single = 1, Quad = 4, Nine = 9 };

constexpr int kPaneCount = 9;

// Rectangles in client pixels (left, top, right, bottom).
inline constexpr win::RECT kSingleRect = {16, 16, 720, 592};
inline constexpr std::array<win::RECT, 4> kQuadRects = {{
    {15, 16, 367, 304},
    {368, 16, 720, 304},
    {15, 305, 367, 593},
    {368, 305, 720, 593},
}};
inline constexpr std::array<win::RECT, 9> kNineRects = {{
    {15, 16, 249, 208},
    {250, 16, 484, 208},
    {485, 16, 719, 208},
    {15, 209, 249, 401},
    {250, 209, 484, 401},
    {485, 209, 719, 401},
    {15, 402, 249, 594},
    {250, 402, 484, 594},
    {485, 402, 719, 594},
}};

// Where the panes lie; a double-click strictly inside it switches the layout.
inline constexpr win::RECT kVideoArea = {16, 16, 730, 600};

// True only strictly inside: a point on an edge hits nothing, so seams select no pane.
constexpr bool StrictlyInside(const win::RECT& r, int x, int y) {
  return r.left < x && x < r.right && r.top < y && y < r.bottom;
}

// The pane under a click in the given layout, -1 for none (always none in Single).
int HitTestPane(LayoutMode layout, int x, int y);

}  // namespace pelvora
