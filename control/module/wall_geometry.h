// The geometry of the video wall, fixed from the control's creation size: the side panel
// with its 16 hot spots, the pane area and the pane rectangles of the 1, 4, 9 and 16 pane
// layouts. Client pixels of the control; no drawing here.
#pragma once

#include <cstdint>

#include "control/settings/settings_records.h"
#include "platform/win_types.h"

namespace telvista {

// A hot spot of the side panel. A point is on it when left < x < right and top < y < bottom.
struct PanelButton {
  int32_t left;
  int32_t right;
  int32_t top;
  int32_t bottom;
  int32_t hovered;  // 1 while its highlight is drawn
  int32_t rounded;  // 1: the highlight is a rounded rectangle, 0: a raised frame
};

constexpr int kPanelButtonCount = 16;
// Buttons 0..4 are the list buttons; 5..15 the camera pad and the plus/minus pairs.
constexpr int kFirstCameraButton = 5;
constexpr int kCentreDotButton = 9;

using PanelButtons = PanelButton[kPanelButtonCount];

// (cx - 92, 0, cx, cy - 16)
win::RECT SidePanelRect(int cx, int cy);
// (11, 18, side panel left - 1, cy - 17)
win::RECT PaneAreaRect(int cx, int cy);
// The 16 hot spots at their places in the side panel, none hovered.
void ComputePanelButtons(const win::RECT& sidePanel, PanelButtons& buttons);

// left < x < right and top < y < bottom.
bool StrictlyInside(const win::RECT& r, int x, int y);
// Borders count as inside.
bool InsideOrOnBorder(const win::RECT& r, int x, int y);

// The first button of first..last under the point, or -1.
int ButtonAt(const PanelButtons& buttons, int x, int y, int first = 0,
             int last = kPanelButtonCount - 1);

// Recomputes PaneRects from WindowNumber: 1 = the pane area itself; 2..4, 5..9 and 10..16
// give 2 x 2, 3 x 3 and 4 x 4 grids, row-major; any other value leaves all 16 empty.
void ComputePaneRects(GlobalConfig& config, const win::RECT& paneArea);

// The first shown pane (index < WindowNumber) with left <= x < right and top <= y < bottom,
// or -1.
int PaneAt(const GlobalConfig& config, int x, int y);

}  // namespace telvista
