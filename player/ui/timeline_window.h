// The timeline view of the playback program: a window over the playback dialog with the
// video area (the ticked channels in the panes of the chosen layout, in ticked order), one
// transport for all of them, the clock of the day, and the day's timeline below. Opened by
// the dialog's "时间轴回放" for the date of its date control; the dialog stays as it is
// behind it. Everything runs on the UI thread; a timer of 40 ms drives the panes.
//
// The handlers are public so that tests drive them as the buttons do.
#pragma once

#include <QBasicTimer>
#include <QDialog>
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>

#include "platform/win_types.h"
#include "player/timeline/day_loader.h"
#include "player/timeline/sync_panes.h"
#include "player/timeline/transport.h"
#include "player/ui/pane_layout.h"

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;

namespace timeline {
class SpanExport;
}

namespace pelvora {

class TimelinePanes;
class TimelineView;

class TimelineWindow : public QDialog {
 public:
  // `date`: the day shown first; `layout`: the panes shown first (the dialog's layout);
  // `driveIndex`: the drive of the snapshot folder.
  TimelineWindow(const win::SYSTEMTIME& date, LayoutMode layout, int driveIndex, QWidget* parent);
  ~TimelineWindow() override;

  // --- Commands (buttons, keys, the timeline) ---
  void OnPlay();
  void OnPause();
  void OnFaster();
  void OnSlower();
  void OnStepForward();
  void OnStepBack();
  void OnJump(int64_t deltaMs);
  void OnSeek(int64_t ms);
  void OnDay(int delta);
  void OnTickToggled(int channel);
  void OnSkipGaps(bool on);
  void OnLayout(LayoutMode layout);
  void OnSelectPane(int pane);
  void OnSnapshot();
  void OnMarkStart();
  void OnMarkEnd();
  void OnExport();

  // One beat of the 40 ms timer: new index data, gap skipping, the panes, the labels.
  void Beat();

  // --- State, for tests ---
  const timeline::Transport& Transport() const { return transport_; }
  timeline::SyncPanes& Panes() { return *panes_; }
  TimelinePanes& VideoArea() { return *video_; }
  TimelineView& View() { return *view_; }
  const timeline::Day& ShownDay() const { return day_; }
  bool DayLoaded() const { return loaded_; }
  // The channel each pane shows now (0 = none).
  const std::array<int, kPaneCount>& Channels() const { return channels_; }
  QString ClockLabel() const;
  std::optional<int64_t> MarkStart() const { return markA_; }
  std::optional<int64_t> MarkEnd() const { return markB_; }
  timeline::SpanExport* Export() const { return export_.get(); }

 protected:
  void timerEvent(QTimerEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void CreateControls();
  void PlaceControls();
  void LoadDay(const timeline::Day& day);
  // After every command: the library's clock, the panes, the labels at once.
  void Apply();
  void AssignPanes();
  void RefreshLabels();
  void FinishExport();

  timeline::Day day_;
  bool loaded_ = false;  // the index of day_ has come
  uint64_t seen_ = 0;
  uint64_t appliedChanges_ = ~uint64_t{0};
  int driveIndex_ = 0;
  int beats_ = 0;

  timeline::Transport transport_;
  timeline::DayLoader loader_;
  std::unique_ptr<timeline::SyncPanes> panes_;
  std::array<int, kPaneCount> channels_{};
  std::optional<int64_t> markA_, markB_;
  std::unique_ptr<timeline::SpanExport> export_;

  TimelinePanes* video_ = nullptr;
  TimelineView* view_ = nullptr;
  QLabel* dateLabel_ = nullptr;
  QLabel* clockLabel_ = nullptr;
  QLabel* stateLabel_ = nullptr;
  QLabel* marksLabel_ = nullptr;
  QCheckBox* skipGaps_ = nullptr;
  QProgressBar* progress_ = nullptr;
  std::map<int, QPushButton*> buttons_;
  QBasicTimer timer_;
};

}  // namespace pelvora
