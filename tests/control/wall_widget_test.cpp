// The video wall of a created control on the offscreen platform: creation geometry, pane
// windows, selection frames, zoom, layouts and the hover highlight of the side panel.
#include <gtest/gtest.h>

#include <QTest>

#include "control/module/pane_window.h"
#include "control/module/wall_artwork.h"
#include "tests/control/control_fixture.h"
#include "tkl_player/TKL_PlayerExt.h"

namespace {

using control_test::ControlFixture;
using telvista::CTelvistaCtrl;

QRect PaneGeometry(CTelvistaCtrl& c, int i) {
  return c.PaneWidget(i)->geometry();
}
QRect Of(const win::RECT& r) {
  return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}
QPoint Centre(const win::RECT& r) {
  return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

class WallTest : public ::testing::Test, public ControlFixture {
 protected:
  void Click(QPoint p, Qt::MouseButton b = Qt::LeftButton) { QTest::mouseClick(&Ctrl(), b, {}, p); }
  void DoubleClick(QPoint p) {
    // As the window system delivers it: press, release, double-click, release.
    QTest::mouseClick(&Ctrl(), Qt::LeftButton, {}, p);
    QTest::mouseDClick(&Ctrl(), Qt::LeftButton, {}, p);
  }
  QRgb Pixel(int x, int y) { return Ctrl().Canvas().pixel(x, y); }
  // The colour of pane i's frame, read on its top edge.
  QRgb FrameColour(int i) {
    const win::RECT& r = Ctrl().Settings().PaneRects[i];
    return Pixel((r.left + r.right) / 2, r.top - 2);
  }
};

TEST_F(WallTest, CreationComputesGeometryLoadsSettingsAndPlacesThePanes) {
  CTelvistaCtrl& c = Create(300, 200);
  EXPECT_EQ(Of(c.SidePanel()), QRect(208, 0, 92, 184));
  EXPECT_EQ(Of(c.PaneArea()), QRect(11, 18, 196, 165));
  EXPECT_EQ(c.HoverIndex(), -1);
  EXPECT_EQ(c.AutoToggle(), 0);
  EXPECT_EQ(telvista::LiveSettings(), &c.Settings());
  // Defaults: 4 panes, window 1 selected. W = 98, H = 82.
  EXPECT_EQ(c.Settings().WindowNumber, 4);
  EXPECT_EQ(PaneGeometry(c, 0), QRect(13, 20, 92, 76));
  EXPECT_EQ(PaneGeometry(c, 3), QRect(111, 102, 92, 76));
  for (int i = 4; i < 16; ++i) EXPECT_TRUE(PaneGeometry(c, i).isEmpty()) << i;
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(c.PaneWidget(i)->objectName(), QString::number(5101 + i));
    EXPECT_EQ(c.Link(i).WindowIndex, i);
    EXPECT_NE(c.Link(i).VideoWindow, nullptr);
    EXPECT_EQ(c.Link(i).Running, 0);
  }
  EXPECT_EQ(FrameColour(0), telvista::kSelectedFrame);
  EXPECT_EQ(FrameColour(1), telvista::kWallBackground);
  // The panel artwork is drawn at the side panel's place.
  EXPECT_EQ(c.Canvas().copy(208, 0, 92, 184), telvista::Artwork(201).copy(0, 0, 92, 184));
  // A second creation is refused.
  EXPECT_EQ(c.Create(nullptr, 300, 200), -1);
}

TEST_F(WallTest, SixteenPanesOnAnEightHundredBySixHundredControl) {
  CTelvistaCtrl& c = Create(800, 600, [](auto& s) { s.WindowNumber = 16; });
  EXPECT_EQ(Of(c.PaneArea()), QRect(11, 18, 696, 565));
  EXPECT_EQ(PaneGeometry(c, 0), QRect(13, 20, 168, 135));
  EXPECT_EQ(PaneGeometry(c, 1), QRect(187, 20, 168, 135));
  for (int i = 0; i < 16; ++i) EXPECT_FALSE(PaneGeometry(c, i).isEmpty()) << i;
}

TEST_F(WallTest, OutOfRangeValuesFromTheFileIndexNoFurtherThanSixteen) {
  CTelvistaCtrl& c = Create(800, 600, [](auto& s) {
    s.WindowNumber = 40;
    s.WindowSelected = 77;
    s.FullShow = 1;
  });
  // The zoom shows window 16 (the selected index brought into 0..15).
  EXPECT_EQ(PaneGeometry(c, 15), Of(c.PaneArea()));
  Click(QPoint(100, 100));
  c.SetLayout(16);
  EXPECT_EQ(c.Settings().FullShow, 0);
  EXPECT_EQ(PaneGeometry(c, 15), QRect(535, 443, 168, 135));
}

// A window count above 16 is 16 panes for the wall as it is for the commands (connect all
// acts on the first min(WindowNumber, 16) links); the file keeps the value as written.
TEST_F(WallTest, WindowNumberAboveSixteenShowsSixteenPanes) {
  CTelvistaCtrl& c = Create(800, 600, [](auto& s) { s.WindowNumber = 999; });
  EXPECT_EQ(c.Settings().WindowNumber, 999);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(PaneGeometry(c, i), Of(c.Settings().PaneRects[i])) << i;
    EXPECT_FALSE(PaneGeometry(c, i).isEmpty()) << i;
  }
  EXPECT_EQ(PaneGeometry(c, 1), QRect(187, 20, 168, 135));
  EXPECT_EQ(FrameColour(0), telvista::kSelectedFrame);
  Click(Centre(c.Settings().PaneRects[15]));
  EXPECT_EQ(c.Settings().WindowSelected, 15);
  EXPECT_EQ(FrameColour(15), telvista::kSelectedFrame);
  EXPECT_EQ(FrameColour(0), telvista::kWallBackground);
}

TEST_F(WallTest, ClickSelectsAPaneAndMovesTheFrame) {
  CTelvistaCtrl& c = Create(800, 600, [](auto& s) { s.WindowNumber = 16; });
  auto& s = c.Settings();
  Click(Centre(s.PaneRects[5]));
  EXPECT_EQ(s.WindowSelected, 5);
  EXPECT_EQ(FrameColour(5), telvista::kSelectedFrame);
  EXPECT_EQ(FrameColour(0), telvista::kWallBackground);
  // The right button selects as well.
  Click(Centre(s.PaneRects[6]), Qt::RightButton);
  EXPECT_EQ(s.WindowSelected, 6);
  // The gap between panes, the frame artwork and the side panel select nothing.
  Click(QPoint(s.PaneRects[0].right + 2, 50));
  Click(QPoint(5, 5));
  Click(QPoint(c.SidePanel().left + 5, 400));
  EXPECT_EQ(s.WindowSelected, 6);
  EXPECT_EQ(FrameColour(6), telvista::kSelectedFrame);
}

TEST_F(WallTest, DoubleClickZoomsTheSelectedPaneAndBack) {
  CTelvistaCtrl& c = Create(800, 600, [](auto& s) { s.WindowNumber = 16; });
  auto& s = c.Settings();
  DoubleClick(Centre(s.PaneRects[9]));
  EXPECT_EQ(s.WindowSelected, 9);
  EXPECT_EQ(s.FullShow, 1);
  EXPECT_EQ(PaneGeometry(c, 9), Of(c.PaneArea()));
  for (int i = 0; i < 16; ++i) {
    if (i != 9) {
      EXPECT_TRUE(PaneGeometry(c, i).isEmpty()) << i;
    }
  }
  // Zoomed: a click on another pane's place changes nothing.
  Click(Centre(s.PaneRects[0]));
  EXPECT_EQ(s.WindowSelected, 9);
  DoubleClick(Centre(s.PaneRects[0]));
  EXPECT_EQ(s.FullShow, 0);
  EXPECT_EQ(s.WindowSelected, 9);
  EXPECT_EQ(PaneGeometry(c, 0), Of(s.PaneRects[0]));
  // A double-click outside the pane area does not zoom.
  DoubleClick(QPoint(5, 300));
  EXPECT_EQ(s.FullShow, 0);
}

// The media library keeps the selected and the zoomed pane at full quality longest: it is told
// which they are whenever selection, zoom or layout change.
TEST_F(WallTest, TheMediaLibraryLearnsTheSelectedAndTheZoomedPane) {
  CTelvistaCtrl& c = Create(800, 600, [](auto& s) {
    s.WindowNumber = 16;
    s.WindowSelected = 2;
  });
  auto& s = c.Settings();
  auto roles = [&] {
    std::vector<int> r;
    for (int i = 0; i < 16; ++i)
      r.push_back(TKL_GetWindowViewRole(
          static_cast<telvista::PaneWindow*>(c.PaneWidget(i))->Handle()));
    return r;
  };
  auto only = [](int pane, int role) {
    std::vector<int> r(16, TKL_VIEW_NORMAL);
    r[static_cast<size_t>(pane)] = role;
    return r;
  };
  EXPECT_EQ(roles(), only(2, TKL_VIEW_SELECTED)) << "from the settings at creation";
  Click(Centre(s.PaneRects[5]));
  EXPECT_EQ(roles(), only(5, TKL_VIEW_SELECTED));
  DoubleClick(Centre(s.PaneRects[5]));
  EXPECT_EQ(roles(), only(5, TKL_VIEW_FULL_SCREEN));
  c.SetLayout(4);  // ends the zoom
  EXPECT_EQ(roles(), only(5, TKL_VIEW_SELECTED));
  c.Destroy();
  EXPECT_EQ(roles(), std::vector<int>(16, TKL_VIEW_NORMAL)) << "the windows are about to go";
}

TEST_F(WallTest, LayoutRules) {
  CTelvistaCtrl& c = Create(800, 600, [](auto& s) { s.WindowNumber = 16; });
  auto& s = c.Settings();
  Click(Centre(s.PaneRects[4]));
  DoubleClick(Centre(s.PaneRects[4]));
  ASSERT_EQ(s.FullShow, 1);
  // One pane while zoomed: the zoom stays, and window 5 (not window 1) fills the area.
  c.SetLayout(1);
  EXPECT_EQ(s.WindowNumber, 1);
  EXPECT_EQ(s.FullShow, 1);
  EXPECT_EQ(PaneGeometry(c, 4), Of(c.PaneArea()));
  EXPECT_TRUE(PaneGeometry(c, 0).isEmpty());
  // The layout already shown changes nothing, the zoom included.
  c.SetLayout(1);
  EXPECT_EQ(s.FullShow, 1);
  // 4, 9 or 16 panes end the zoom; the selection stays on a window not shown.
  c.SetLayout(4);
  EXPECT_EQ(s.FullShow, 0);
  EXPECT_EQ(s.WindowSelected, 4);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(PaneGeometry(c, i).isEmpty(), i >= 4) << i;
  c.SetLayout(9);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(PaneGeometry(c, i).isEmpty(), i >= 9) << i;
  // One pane, not zoomed: window 1 fills the area.
  c.SetLayout(1);
  EXPECT_EQ(s.FullShow, 0);
  EXPECT_EQ(PaneGeometry(c, 0), Of(c.PaneArea()));
}

TEST_F(WallTest, HoverHighlightsAtMostOneButtonAndRestoresTheScreen) {
  CTelvistaCtrl& c = Create(1024, 700);
  const QImage clean = c.Canvas();
  auto move = [&](QPoint p) { QTest::mouseMove(&c, p); };
  auto centre = [&](int b) {
    const auto& k = c.Button(b);
    return QPoint((k.left + k.right) / 2, (k.top + k.bottom) / 2);
  };
  auto region = [&](int b) {
    const auto& k = c.Button(b);
    return QRect(k.left, k.top, k.right - k.left + 1, k.bottom - k.top + 1);
  };
  move(centre(0));
  EXPECT_EQ(c.HoverIndex(), 0);
  EXPECT_EQ(c.Button(0).hovered, 1);
  EXPECT_NE(c.Canvas().copy(region(0)), clean.copy(region(0)));
  // The raised frame: light upper-left edges, dark lower-right, each NOT-XORed with the art.
  const auto& b0 = c.Button(0);
  EXPECT_EQ(c.Canvas().pixel(b0.left + 5, b0.top) & 0xFFFFFF,
            ~(telvista::kLightPen ^ clean.pixel(b0.left + 5, b0.top)) & 0xFFFFFF);
  EXPECT_EQ(c.Canvas().pixel(b0.right, b0.top + 5) & 0xFFFFFF,
            ~(telvista::kDarkPen ^ clean.pixel(b0.right, b0.top + 5)) & 0xFFFFFF);

  // Straight onto another button: only the second one stays lit.
  move(centre(1));
  EXPECT_EQ(c.HoverIndex(), 1);
  EXPECT_EQ(c.Button(0).hovered, 0);
  EXPECT_EQ(c.Canvas().copy(region(0)), clean.copy(region(0)));
  EXPECT_NE(c.Canvas().copy(region(1)), clean.copy(region(1)));
  // Moving within the same button draws nothing more.
  const QImage lit = c.Canvas();
  move(centre(1) + QPoint(3, 2));
  EXPECT_EQ(c.Canvas(), lit);

  // A rounded pad button, then a gap of the panel: the highlight goes.
  move(centre(9));
  EXPECT_EQ(c.HoverIndex(), 9);
  EXPECT_NE(c.Canvas().copy(region(9)), clean.copy(region(9)));
  move(QPoint(c.SidePanel().left + 5, 200));
  EXPECT_EQ(c.HoverIndex(), -1);
  EXPECT_EQ(c.Canvas(), clean);

  // Out of the panel altogether.
  move(centre(3));
  EXPECT_EQ(c.HoverIndex(), 3);
  move(QPoint(200, 200));
  EXPECT_EQ(c.HoverIndex(), -1);
  EXPECT_EQ(c.Canvas(), clean);
  for (int b = 0; b < 16; ++b) EXPECT_EQ(c.Button(b).hovered, 0) << b;
}

}  // namespace
