/*
 * Turns the control's client size into the side panel, the pane area, the 16 hot spots and the
 * pane grid, and finds which button or pane lies under a point. Hot spots come from a constant
 * table of offsets from the panel, so they follow the panel when the control's width changes. Pane
 * rectangles are stored in GlobalConfig, where painting, layout and hit testing all read them.
 */
#include "control/module/wall_geometry.h"

namespace telvista {
namespace {

// Places of the hot spots relative to the side panel: left and right from the panel's left
// (or, for the list buttons, the right from its right), top and bottom from its top.
struct ButtonPlace {
  // rounded is copied into PanelButton::rounded. A negative right only makes sense together with
  // rightFromPanelRight.
  int left, right, top, bottom, rounded;
  bool rightFromPanelRight;
};

// The order of this table fixes the button numbers: 0..4 are the list buttons, 5..8 the arrows, 9
// the centre dot and 10..15 the plus/minus pairs.
constexpr ButtonPlace kPlaces[kPanelButtonCount] = {{10, -18, 34, 57, 0, true},     // 全部连接
                                                    {10, -18, 64, 87, 0, true},     // 全部断开
                                                    {10, -18, 94, 117, 0, true},    // 全部录像
                                                    {10, -18, 124, 147, 0, true},   // 全停录像
                                                    {10, -18, 154, 177, 0, true},   // 设置
                                                    {13, 35, 227, 249, 1, false},   // left arrow
                                                    {57, 79, 227, 249, 1, false},   // right arrow
                                                    {35, 57, 205, 227, 1, false},   // up arrow
                                                    {35, 57, 249, 271, 1, false},   // down arrow
                                                    {35, 57, 227, 249, 1, false},   // centre dot
                                                    {11, 33, 272, 294, 1, false},   // iris +
                                                    {59, 81, 272, 294, 1, false},   // iris -
                                                    {11, 33, 296, 318, 1, false},   // focus +
                                                    {59, 81, 296, 318, 1, false},   // focus -
                                                    {11, 33, 320, 342, 1, false},   // zoom +
                                                    {59, 81, 320, 342, 1, false}};  // zoom -

}  // namespace

win::RECT SidePanelRect(int cx, int cy) {
  // For a 600 x 400 control this gives (508, 0, 600, 384).
  return {cx - 92, 0, cx, cy - 16};
}

win::RECT PaneAreaRect(int cx, int cy) {
  // For the same 600 x 400 control this gives (11, 18, 507, 383).
  return {11, 18, SidePanelRect(cx, cy).left - 1, cy - 17};
}

void ComputePanelButtons(const win::RECT& side, PanelButtons& buttons) {
  for (int i = 0; i < kPanelButtonCount; ++i) {
    const ButtonPlace& p = kPlaces[i];
    // For the side panel (508, 0, 600, 384), the first list button becomes left 518, right 600 -
    // 18 = 582, top 34, bottom 57, and hovered is reset to 0.
    buttons[i] = {side.left + p.left,
                  p.rightFromPanelRight ? side.right + p.right : side.left + p.right,
                  side.top + p.top,
                  side.top + p.bottom,
                  0,
                  p.rounded};
  }
}

bool StrictlyInside(const win::RECT& r, int x, int y) {
  return r.left < x && x < r.right && r.top < y && y < r.bottom;
}

bool InsideOrOnBorder(const win::RECT& r, int x, int y) {
  return !(x < r.left || x > r.right || y < r.top || y > r.bottom);
}

int ButtonAt(const PanelButtons& buttons, int x, int y, int first, int last) {
  for (int b = first; b <= last; ++b) {
    const PanelButton& p = buttons[b];
    // The same strict test as StrictlyInside, so a point on a border hits no button. first and
    // last are not checked and must stay within 0..15.
    if (p.left < x && x < p.right && p.top < y && y < p.bottom) return b;
  }
  return -1;
}

void ComputePaneRects(GlobalConfig& config, const win::RECT& a) {
  // All 16 rectangles are cleared first, so panes outside the layout keep empty rectangles.
  for (auto& r : config.PaneRects) r = {0, 0, 0, 0};
  // Brought into range as everywhere else: above 16 is 16 panes, 0 or less none.
  const int number = WindowCount(config.WindowNumber);
  if (number == 1) {
    config.PaneRects[0] = a;
    return;
  }
  int n = 0;
  if (number >= 2 && number <= 4)
    n = 2;
  else if (number >= 5 && number <= 9)
    n = 3;
  else if (number >= 10)
    n = 4;
  else
    return;
  // Integer division drops any leftover pixels at the right and bottom. Each cell is inset 2
  // pixels at its top-left and 4 at its bottom-right, leaving room for the selection outline drawn
  // 2 pixels outside. Example: a pane area from 11 to 507 with n = 2 gives w = 248, pane 0 spans x
  // 13..255 and pane 1 spans x 261..503.
  const int w = (a.right - a.left) / n;
  const int h = (a.bottom - a.top) / n;
  for (int r = 0; r < n; ++r)
    for (int c = 0; c < n; ++c)
      config.PaneRects[r * n + c] = {c * w + a.left + 2, r * h + a.top + 2,
                                     (c + 1) * w + a.left - 4, (r + 1) * h + a.top - 4};
}

int PaneAt(const GlobalConfig& config, int x, int y) {
  const int shown = WindowCount(config.WindowNumber);
  for (int i = 0; i < shown; ++i) {
    const win::RECT& r = config.PaneRects[i];
    // Half-open, unlike ButtonAt, and only the first WindowCount panes are searched: with
    // WindowNumber 2 the 2 x 2 grid still gives panes 2 and 3 rectangles, but they are never hit.
    if (r.left <= x && x < r.right && r.top <= y && y < r.bottom) return i;
  }
  return -1;
}

}  // namespace telvista
