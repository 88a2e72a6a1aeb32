// The playback dialog: nine player panes in one of three layouts, the status panel of the
// current pane, the seek slider and its one-second refresh, and the recording list with its
// search, copy and clip controls. It lives for one call of PlayerDoModal and runs on the
// caller's thread; the media library's end-of-file messages reach it through its platform
// window and are handled on that thread too.
//
// The handlers are public so that tests drive them the way the message loop does; the
// controls call them through their signals.
#pragma once

#include <QBasicTimer>
#include <QDialog>
#include <QImage>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/win_types.h"
#include "platform/window.h"
#include "player/library/file_job.h"
#include "player/ui/pane_layout.h"
#include "player/ui/player_pane.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;

namespace platform {
class WidgetWindow;
}

namespace pelvora {

class ExportPanel;
class LibraryPanel;
class SkinButton;
class TimelineWindow;
class SkinSlider;

// The 倒放 (play backwards) button, added beside the template's controls.
inline constexpr int kPlayBackwardId = 1033;

class PlaybackDialog : public QDialog {
 public:
  // Construction and initialisation: the controls, the nine video windows, Quad with pane 0
  // current. driveIndex is the drive of the snapshot folder (0 = C:).
  explicit PlaybackDialog(int driveIndex);
  ~PlaybackDialog() override;
  PlaybackDialog(const PlaybackDialog&) = delete;
  PlaybackDialog& operator=(const PlaybackDialog&) = delete;

  // Runs the dialog modally; the exit button ends it with IDCANCEL (2).
  int DoModal();

  // --- Status panel and refresh ---
  // Rewrites the labels that describe the current pane.
  void RefreshStatusPanel();
  // Slider range 1 .. the current pane's total seconds, then the one-second refresh timer.
  void StartRefresh();
  void StopRefresh();
  // One tick of the refresh timer: played time, current frame and slider of a playing pane.
  void OnRefreshTimer();
  // The end of a file in the pane holding `player`: 1 when a pane held it, -1 otherwise.
  int OnPlaybackEnd(uintptr_t player, intptr_t lParam);
  // Exit button (and Enter): asks while a copy or clip is written, then closes every player.
  void OnExit();
  // Escape and the cancel command do nothing: the dialog stays open.
  void reject() override;

  // --- Commands on the current pane ---
  void OnOpen();
  void OnPlay();
  // 倒放: the current pane plays backwards at its speed.
  void OnPlayBackward();
  void OnPause();
  void OnStop();
  void OnClose();
  void OnFaster();
  void OnSlower();
  void OnStepForward();
  void OnStepBack();
  void OnSnapshot();
  void OnSound();
  void OnSmooth();
  // A scroll event of the seek slider, with its trackbar code.
  void OnHScroll(int code);

  // --- Layouts and several panes ---
  void OnLButtonDown(int x, int y);
  void OnLButtonDblClk(int x, int y);
  void OnSwitchLayout();
  void OnPlayTogether();
  void OnStopAll();

  // --- Recording library, copy and clip (filled in by the recording library) ---
  void OnSearch();
  void OnNewest();
  void OnDelete();
  void OnSelectAll();
  void OnListDoubleClick(int row);
  void OnListColumnClick(int column);
  void OnSaveAs();
  void OnClipStart();
  void OnClipEnd();

  // --- Timeline view (timeline_launch.cpp) ---
  // Opens the timeline view of the date in the date control, over the dialog, and returns
  // when it is closed. `beforeRun` (tests) gets the view before it runs.
  void OnTimeline();
  std::function<void(TimelineWindow&)> beforeTimelineRuns;

  // --- State ---
  PlayerPane& Pane(int index) { return panes_.at(static_cast<size_t>(index)); }
  int Current() const { return current_; }
  LayoutMode Layout() const { return layout_; }
  uint32_t TimerId() const { return timerId_; }
  int DriveIndex() const { return driveIndex_; }
  platform::Window* WindowHandle() const;
  QWidget* VideoWidget(int index) const { return videoWidgets_.at(static_cast<size_t>(index)); }
  platform::Window* VideoWindowHandle(int index) const {
    return videoWindows_.at(static_cast<size_t>(index));
  }

  // Column `column` of list row `row` as GBK, at most `maxBytes` bytes; "" past the end.
  std::string ListText(int row, int column, size_t maxBytes = 199) const;
  QTableWidget* RecordingList() const { return list_; }
  QComboBox* ChannelFilter() const { return channelFilter_; }
  QProgressBar* CopyProgress() const { return progress_; }
  SkinSlider* SeekSlider() const { return slider_; }

  // The search date and the date picker: member to control, and control to member.
  void SearchDateToControl();
  void SearchDateFromControl();
  const win::SYSTEMTIME& SearchDate() const { return searchDate_; }

  // The single job of the background copy and the clip writer.
  FileJob& Job() { return fileJob_; }

  // The recording list, copy and clip (with the clip points).
  LibraryPanel& Library() { return *library_; }
  // "导出MP4": the current pane's recording (or the marked span) to MP4.
  ExportPanel& Exporter() { return *export_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void timerEvent(QTimerEvent* event) override;

 private:
  void CreateControls();
  void CreateVideoWindows();
  void ConnectCommands();
  void InitRecordingList();
  void InitChannelFilter();
  void PlaceVideoWindow(int index, const win::RECT& r, bool show);
  void SetLabel(int id, const std::string& gbk);
  void BlackenPane(int index);
  PlayerPane& CurrentPane() { return Pane(current_); }

  std::array<PlayerPane, kPaneCount> panes_;
  LayoutMode layout_ = Quad;
  int current_ = 0;
  uint32_t timerId_ = 0;
  int driveIndex_ = 0;
  win::SYSTEMTIME searchDate_{};

  // Declared after the panes' window so that a running worker is cancelled and waited for
  // before the dialog's members go.
  std::unique_ptr<platform::WidgetWindow> window_;
  FileJob fileJob_;
  std::unique_ptr<LibraryPanel> library_;  // uses fileJob_, goes before it
  std::unique_ptr<ExportPanel> export_;    // uses fileJob_ and library_, goes before them
  QBasicTimer refreshTimer_;
  QImage background_;

  std::array<QWidget*, kPaneCount> videoWidgets_{};
  std::array<platform::Window*, kPaneCount> videoWindows_{};
  std::map<int, QPushButton*> buttons_;
  std::map<int, QLabel*> labels_;
  std::map<int, QCheckBox*> checks_;
  SkinSlider* slider_ = nullptr;
  QLineEdit* pathEdit_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QDateEdit* datePicker_ = nullptr;
  QComboBox* channelFilter_ = nullptr;
  QTableWidget* list_ = nullptr;
};

}  // namespace pelvora
