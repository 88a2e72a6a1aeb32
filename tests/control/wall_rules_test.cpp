// The wall's geometry, the draw plan, the camera codes and the recording drive rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "control/module/camera_codes.h"
#include "control/module/recording_drive.h"
#include "control/module/wall_geometry.h"
#include "control/module/wall_plan.h"

namespace telvista {
namespace {

// Compares the four edges one by one, so a failure names the edge that differs.
void ExpectRect(const win::RECT& r, int l, int t, int rt, int b) {
  EXPECT_EQ(r.left, l);
  EXPECT_EQ(r.top, t);
  EXPECT_EQ(r.right, rt);
  EXPECT_EQ(r.bottom, b);
}

// For a 300 x 200 creation size the side panel is the rightmost 92 columns (300 - 92 = 208) and
// ends at 184, 16 above the bottom; the pane area runs from (11, 18) to 207, one column left of
// the panel, and to 183.
TEST(WallGeometry, SidePanelAndPaneAreaFromCreationSize) {
  ExpectRect(SidePanelRect(300, 200), 208, 0, 300, 184);
  ExpectRect(PaneAreaRect(300, 200), 11, 18, 207, 183);
}

// With the panel starting at L = 932, button 0 spans L + 10 to L + 74 and button 15 spans L + 59
// to L + 81, rows 320 to 342; button 9 is the only rounded one checked here.
TEST(WallGeometry, PanelButtonsAndStrictHitTest) {
  PanelButtons b;
  ComputePanelButtons(SidePanelRect(1024, 700), b);  // L = 932, R = 1024
  EXPECT_EQ(b[0].left, 942);
  EXPECT_EQ(b[0].right, 1006);
  EXPECT_EQ(b[0].rounded, 0);
  EXPECT_EQ(b[15].left, 991);
  EXPECT_EQ(b[15].right, 1013);
  EXPECT_EQ(b[15].top, 320);
  EXPECT_EQ(b[15].bottom, 342);
  EXPECT_EQ(b[9].rounded, 1);
  // The centre dot shares its edges with the arrows: points on an edge hit nothing.
  EXPECT_EQ(ButtonAt(b, 932 + 46, 238), 9);
  EXPECT_EQ(ButtonAt(b, 932 + 35, 238), -1);
  EXPECT_EQ(ButtonAt(b, 932 + 30, 238), 5);
  EXPECT_EQ(ButtonAt(b, 932 + 46, 40), 0);
  // With kFirstCameraButton as the fourth argument, button 0 is not found even at its own point.
  EXPECT_EQ(ButtonAt(b, 932 + 46, 40, kFirstCameraButton), -1);
  EXPECT_EQ(ButtonAt(b, 932 + 46, 60), -1);  // gap between list buttons
}

// The 696 x 565 area gives cells of 174 x 141; each pane is inset 2 at its left and top and 4 at
// its right and bottom. Pane 15 is 11 + 3 * 174 + 2 = 535 to 11 + 696 - 4 = 703 across and 18 +
// 423 + 2 = 443 to 578 down. PaneAt counts the left and top edges as inside and the right edge as
// outside.
TEST(WallGeometry, SixteenPaneGrid) {
  GlobalConfig c{};
  c.WindowNumber = 16;
  ComputePaneRects(c, {11, 18, 707, 583});
  ExpectRect(c.PaneRects[0], 13, 20, 181, 155);
  ExpectRect(c.PaneRects[1], 187, 20, 355, 155);
  ExpectRect(c.PaneRects[15], 535, 443, 703, 578);
  EXPECT_EQ(PaneAt(c, 13, 20), 0);
  EXPECT_EQ(PaneAt(c, 181, 100), -1);  // right edge is outside, the gap too
  EXPECT_EQ(PaneAt(c, 187, 154), 1);
}

// The grid is 1 for one window, 2 for 2 to 4, 3 for 5 to 9 and 4 for 10 and above. A count of zero
// or below shows no pane. The rects are prefilled with ones so that panes past the grid must be
// cleared, not merely left alone.
TEST(WallGeometry, WindowNumberChoosesTheGrid) {
  const win::RECT area{11, 18, 707, 583};
  struct Case {
    int number, grid;
  };
  for (Case k : {Case{1, 1}, Case{2, 2}, Case{3, 2}, Case{4, 2}, Case{5, 3}, Case{8, 3}, Case{9, 3},
                 Case{10, 4}, Case{15, 4}, Case{16, 4}, Case{0, 0}, Case{-3, 0}, Case{17, 4},
                 Case{999, 4}}) {
    SCOPED_TRACE(k.number);
    GlobalConfig c{};
    std::fill(std::begin(c.PaneRects), std::end(c.PaneRects), win::RECT{1, 1, 1, 1});
    c.WindowNumber = k.number;
    ComputePaneRects(c, area);
    const int cells = k.grid * k.grid;
    for (int i = 0; i < kWindowCount; ++i) {
      const win::RECT& r = c.PaneRects[i];
      const bool empty = r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0;
      EXPECT_EQ(empty, i >= cells) << i;
    }
    if (k.grid == 1) ExpectRect(c.PaneRects[0], 11, 18, 707, 583);
    if (k.grid > 1) {
      const int w = 696 / k.grid;
      // The first pane of the second row, e.g. for grid 3: w = 232 and a row height of 188 give
      // 13, 208, 239, 372.
      ExpectRect(c.PaneRects[k.grid], 11 + 2, 18 + 565 / k.grid + 2, 11 + w - 4,
                 18 + 2 * (565 / k.grid) - 4);
    }
    // Only the shown panes can be hit.
    if (k.number == 2) {
      // Two windows still lay out a 2 x 2 grid, so pane 2 has a rect, yet PaneAt finds nothing
      // there.
      EXPECT_EQ(PaneAt(c, c.PaneRects[2].left + 1, c.PaneRects[2].top + 1), -1);
    }
  }
}

// The first filler appears at a bottom of 373, and each further 20 rows add one. Filler i is at y
// = bottom - 41 - 20 * i, so a bottom of 413 places them at 372, 352 and 332.
TEST(WallPlan, FillerTilesByBoundsBottom) {
  struct Case {
    int bottom, fillers;
  };
  for (Case k : {Case{300, 0}, Case{372, 0}, Case{373, 1}, Case{392, 1}, Case{393, 2}, Case{412, 2},
                 Case{413, 3}}) {
    SCOPED_TRACE(k.bottom);
    const win::RECT side = SidePanelRect(500, k.bottom);
    auto blits = ArtworkBlits({0, 0, 500, k.bottom}, side);
    std::vector<ArtworkBlit> fillers;
    for (auto& b : blits)
      if (b.resource == kArtFiller) fillers.push_back(b);
    ASSERT_EQ(static_cast<int>(fillers.size()), k.fillers);
    for (int i = 0; i < k.fillers; ++i) EXPECT_EQ(fillers[i].y, k.bottom - 41 - 20 * i);
  }
}

// The side panel artwork is the last blit, at the panel's left, with the panel foot just before it
// at y = 179.
TEST(WallPlan, TilesCoverTheEdgesInOrderAndPanelComesLast) {
  const win::RECT side = SidePanelRect(300, 200);  // L = 208
  auto blits = ArtworkBlits({0, 0, 300, 200}, side);
  auto count = [&](int id) {
    return std::count_if(blits.begin(), blits.end(), [&](auto& b) { return b.resource == id; });
  };
  EXPECT_EQ(count(kArtTopEdge), 5);     // x = 0 .. 180 while x < 208
  EXPECT_EQ(count(kArtLeftEdge), 5);    // y = 0 .. 148 while y < 184
  EXPECT_EQ(count(kArtBottomEdge), 7);  // x = 26 .. 182
  ASSERT_FALSE(blits.empty());
  EXPECT_EQ(blits.back().resource, kArtSidePanel);
  EXPECT_EQ(blits.back().x, 208);
  EXPECT_EQ(blits[blits.size() - 2].resource, kArtPanelFoot);
  EXPECT_EQ(blits[blits.size() - 2].y, 179);
}

// Releasing any button but 9 gives its press code with 02 in place of 01 and leaves the toggle as
// it was. Button 9 has no press code, and its release alternates 0501 and 0502, flipping the
// toggle each time.
TEST(CameraCodes, PressAndReleaseCodes) {
  struct Case {
    int button;
    const char* press;
    const char* release;
  };
  const Case cases[] = {{5, "0101", "0102"},  {6, "0201", "0202"},  {7, "0301", "0302"},
                        {8, "0401", "0402"},  {10, "1001", "1002"}, {11, "1101", "1102"},
                        {12, "0601", "0602"}, {13, "0701", "0702"}, {14, "0801", "0802"},
                        {15, "0901", "0902"}};
  // One toggle is shared by every ReleaseCode call in this test.
  int32_t toggle = 0;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.button);
    ASSERT_NE(PressCode(k.button), nullptr);
    EXPECT_STREQ(PressCode(k.button), k.press);
    EXPECT_STREQ(ReleaseCode(k.button, toggle), k.release);
  }
  EXPECT_EQ(toggle, 0);
  for (int b : {-1, 0, 4, 9, 16}) EXPECT_EQ(PressCode(b), nullptr) << b;
  EXPECT_EQ(ReleaseCode(3, toggle), nullptr);
  EXPECT_STREQ(ReleaseCode(9, toggle), "0501");
  EXPECT_STREQ(ReleaseCode(9, toggle), "0502");
  EXPECT_STREQ(ReleaseCode(9, toggle), "0501");
  EXPECT_EQ(toggle, 1);
}

// Index 0 is C: and 23 is Z:. An enabled current drive stays. Otherwise the search moves forward
// to the next enabled entry of MemDisk, wrapping after Z:. When none is enabled, the current drive
// is left as it was.
TEST(RecordingDrive, MovesToTheNextEnabledDriveWrappingAfterZ) {
  GlobalConfig c{};
  c.MemCurrentDisk = 23;  // Z:, disabled
  c.MemDisk[0] = 1;       // only C:
  EnsureRecordingDriveEnabled(c);
  EXPECT_EQ(c.MemCurrentDisk, 0);

  c.MemDisk[5] = 1;
  c.MemDisk[0] = 0;
  c.MemCurrentDisk = 2;
  EnsureRecordingDriveEnabled(c);
  EXPECT_EQ(c.MemCurrentDisk, 5);
  EnsureRecordingDriveEnabled(c);  // enabled: stays
  EXPECT_EQ(c.MemCurrentDisk, 5);

  std::memset(c.MemDisk, 0, sizeof c.MemDisk);
  c.MemCurrentDisk = 7;
  EnsureRecordingDriveEnabled(c);  // none enabled
  EXPECT_EQ(c.MemCurrentDisk, 7);

  c.MemCurrentDisk = 99;  // out of range in the file: starts from Z:
  c.MemDisk[1] = 1;
  EnsureRecordingDriveEnabled(c);
  EXPECT_EQ(c.MemCurrentDisk, 1);
}

}  // namespace
}  // namespace telvista
