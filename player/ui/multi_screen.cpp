// Layouts, pane selection by the mouse, play together and stop all.
#include <QCheckBox>
#include <QItemSelectionModel>
#include <QTableWidget>
#include <algorithm>

#include "platform/prompt.h"
#include "player/ui/playback_dialog.h"
#include "player/ui/skin_slider.h"
#include "player/ui/status_text.h"
#include "tkl_player/TKL_Player.h"

namespace pelvora {

// Makes the pane under the click current, and moves sound and the refresh with it. In Single,
// HitTestPane always gives -1, so a click there never changes the pane. Example in Quad: (200,
// 100) lies in kQuadRects[0] and selects pane 0, while x = 367 sits on the seam and selects none.
void PlaybackDialog::OnLButtonDown(int x, int y) {
  const int hit = HitTestPane(layout_, x, y);
  if (hit < 0 || hit == current_) return;
  PlayerPane& old = CurrentPane();
  // Only the current pane is heard; the old one keeps its choice for when it comes back.
  if (old.state() == Playing && old.audioOn() == 1) RODIVODOD_EnableAudio(old.player(), 0);
  // The refresh is stopped here and restarted below only for a playing pane, so a paused or empty
  // pane is left with no running timer.
  StopRefresh();
  current_ = hit;
  RefreshStatusPanel();
  PlayerPane& p = CurrentPane();
  if (p.state() != Playing) return;
  // StartRefresh sets the slider range from the new pane's length before its position is written.
  StartRefresh();
  slider_->setValue(static_cast<int>(PlayedPosition(RODIVODOD_FileGetPlayedTime(p.player()))));
  if (p.audioOn() == 1) RODIVODOD_EnableAudio(p.player(), 1);
}

// The box is set to checked only when leaving Single; then the switch runs as if the box had been
// clicked.
void PlaybackDialog::OnLButtonDblClk(int x, int y) {
  if (!StrictlyInside(kVideoArea, x, y)) return;
  checks_.at(5015)->setChecked(layout_ == Single);
  OnSwitchLayout();
}

// Cycles the layouts: Single goes to Nine and Quad goes to Single. Nine goes to Quad when the
// current pane is 0 to 3, and otherwise to Single, so the current pane stays visible.
void PlaybackDialog::OnSwitchLayout() {
  const win::RECT& a = kVideoArea;
  update(a.left, a.top, a.right - a.left, a.bottom - a.top);
  switch (layout_) {
    case Single:
      for (int i = 0; i < kPaneCount; ++i) PlaceVideoWindow(i, kNineRects[size_t(i)], true);
      layout_ = Nine;
      break;
    case Quad:
      for (int i = 0; i < 4; ++i)
        if (i != current_) VideoWidget(i)->hide();
      PlaceVideoWindow(current_, kSingleRect, false);
      layout_ = Single;
      break;
    case Nine:
      if (current_ >= 4) {
        for (int i = 0; i < kPaneCount; ++i)
          if (i != current_) VideoWidget(i)->hide();
        PlaceVideoWindow(current_, kSingleRect, false);
        layout_ = Single;
      } else {
        // The current pane stays current; it is one of the four that remain.
        for (int i = 0; i < 4; ++i) PlaceVideoWindow(i, kQuadRects[size_t(i)], true);
        for (int i = 4; i < kPaneCount; ++i) VideoWidget(i)->hide();
        layout_ = Quad;
      }
      break;
  }
  RefreshStatusPanel();
}

void PlaybackDialog::OnPlayTogether() {
  constexpr unsigned kNotice = win::MB_OK | win::MB_ICONWARNING;
  if (layout_ == Single) {
    platform::Prompts().MessageBox(this, "单画面下没必要同时回放!", "信息提示", kNotice);
    return;
  }
  QList<QModelIndex> rows = list_->selectionModel()->selectedRows();
  if (rows.isEmpty()) {
    platform::Prompts().MessageBox(this, "请选择多个要同时回放的录像文件!", "信息提示", kNotice);
    return;
  }
  // Sorted so that panes fill in list order, whatever order the rows were selected in.
  std::sort(rows.begin(), rows.end(),
            [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
  const int panes = layout_ == Quad ? 4 : 9;
  int k = 0;
  int lastRow = -1;
  for (const QModelIndex& index : rows) {
    // No more rows are used than there are panes. A row whose file fails to open still uses up its
    // pane.
    if (k == panes) break;
    if (Pane(k).Open(ListText(index.row(), 3))) Pane(k).Play();
    lastRow = index.row();
    ++k;
  }
  // Quad fills its remaining panes from the rows after the last one used, selected or not.
  if (layout_ == Quad) {
    // Example: with rows 2 and 5 selected in Quad, they fill panes 0 and 1, then rows 6 and 7 go
    // to panes 2 and 3. A row past the end gives an empty path and leaves its pane unopened.
    for (int row = lastRow + 1; k < 4; ++k, ++row) {
      const std::string path = ListText(row, 3);
      if (!path.empty() && Pane(k).Open(path)) Pane(k).Play();
    }
  }
  // Starts the refresh for the current pane when it holds a player.
  OnPlay();
  RefreshStatusPanel();
}

void PlaybackDialog::OnStopAll() {
  for (int i = 0; i < kPaneCount; ++i) {
    if (!Pane(i).HasPlayer()) continue;
    Pane(i).ClosePlayer();
    BlackenPane(i);
  }
  StopRefresh();
  slider_->setValue(0);
}

}  // namespace pelvora
