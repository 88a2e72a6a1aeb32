// CTelvistaCtrl: the live-view control. A widget that a container embeds; it owns the
// settings record, the 16 channel links and the 16 pane windows for its whole life.
//
// Life cycle (telvista_ctrl.cpp): construction zero-fills the settings and makes them the
// process's live record; Create() is the window creation (panes, links attached, settings
// loaded, geometry, timer, log line); Destroy() is the window destruction (links told to
// stop, settings saved, every worker waited for). The video wall (wall_*.cpp, panel_hover.cpp,
// full_screen.cpp) and the operator commands (commands.cpp, context_menu.cpp,
// panel_commands.cpp) are parts of the same class, one file a feature.
//
// Everything here runs on the UI thread. What the control shows of its own (frame artwork,
// side panel, selection frames, button highlights) is drawn into an image that stands for
// the window's device context; paint events copy it to the screen.
#pragma once

#include <QImage>
#include <QPen>
#include <QWidget>
#include <array>
#include <memory>

#include "control/link/channel_link.h"
#include "control/module/wall_geometry.h"
#include "control/settings/ex_settings.h"
#include "control/settings/settings_records.h"
#include "platform/win_types.h"

namespace telvista {

class PaneWindow;
class StorageHousekeeper;

constexpr int kPaneWindowIdBase = 5101;  // pane window k has the control id 5101 + k
constexpr int kHousekeepingTimerId = 1;
constexpr int kHousekeepingPeriodMs = 60000;

class CTelvistaCtrl : public QWidget {
 public:
  CTelvistaCtrl();
  ~CTelvistaCtrl() override;
  CTelvistaCtrl(const CTelvistaCtrl&) = delete;
  CTelvistaCtrl& operator=(const CTelvistaCtrl&) = delete;

  // Window creation inside `parent` at the creation size cx x cy (steps 1 to 10). Returns 0,
  // or -1 when the window cannot be created (it exists already).
  int Create(QWidget* parent, int cx, int cy);
  // Window destruction: clears Running on all links, saves the settings and waits until no
  // worker is active. Runs once; the destructor runs it when the container did not.
  void Destroy();
  bool IsCreated() const { return created_; }

  // The 60-second timer: each link's heartbeat, then its recording rollover, in index order.
  void HousekeepingTimer();

  // --- Video wall ---
  void ComputePaneRects();
  void PlacePaneWindows();
  void DrawFrames(int newSelected, int oldSelected);
  void SetLayout(int n);
  void ShowFullScreen();

  // --- Commands ---
  // A command id of the context menu (32768 ... 32784).
  void OnCommand(int id);
  // The automation method AboutBox and the menu item "关于Telvista".
  void AboutBox();

  // --- State, for the container and tests ---
  GlobalConfig& Settings() { return Settings_; }
  ExSettings& ExtraSettings() { return ExSettings_; }
  ChannelLink& Link(int i) { return Links_[i]; }
  QWidget* PaneWidget(int i) const;
  const win::RECT& PaneArea() const { return PaneArea_; }
  const win::RECT& SidePanel() const { return SidePanel_; }
  const PanelButton& Button(int i) const { return PanelButtons_[i]; }
  int HoverIndex() const { return HoverIndex_; }
  int AutoToggle() const { return AutoToggle_; }
  // What the control has drawn of its own (under the pane windows).
  const QImage& Canvas() const { return canvas_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void timerEvent(QTimerEvent* event) override;

 private:
  // The draw routine over the whole client area (wall_painting.cpp).
  void OnDraw();
  void FillPaneArea();
  // Tells the media library which pane is selected or fills the pane area
  // (wall_view_roles.cpp); after every change of selection, zoom or layout.
  void UpdateViewRoles();
  // Selection and zoom (wall_mouse.cpp).
  void SelectPaneAt(int x, int y);
  void ToggleZoomAt(int x, int y);
  // Button highlights (panel_hover.cpp).
  void OnHover(int x, int y);
  void DrawHoverFigure(int b);
  // Side panel (panel_commands.cpp).
  void OnPanelPress(int x, int y);
  void OnPanelRelease(int x, int y);
  void ConnectAll();
  void DisconnectAll();
  void RecordAll();
  void StopAllRecording();
  // Storage housekeeping (live_storage.cpp): started with the window, told of every settings
  // change, stopped after the last worker.
  void StartStorage();
  void ApplyStoragePlan();
  void StopStorage();
  // Commands (commands.cpp).
  ChannelLink& SelectedLink();
  void ShowChannelInfo();
  void RunSettingsCommand();
  void OpenContextMenu(QPoint client, QPoint screen);

  win::RECT PaneArea_{};
  win::RECT SidePanel_{};
  PanelButtons PanelButtons_{};
  int32_t HoverIndex_ = -1;
  QPen lightPen_;  // RGB(204,204,204), upper and left edges of a button highlight
  QPen darkPen_;   // RGB(102,102,102), lower and right edges
  int32_t AutoToggle_ = 0;
  GlobalConfig Settings_;
  ExSettings ExSettings_;  // TelvistaEx.ini, loaded and saved with Settings_
  std::shared_ptr<StorageHousekeeper> storage_;
  std::array<ChannelLink, kWindowCount> Links_;
  QImage idlePicture_;                                   // shown by every pane window
  std::array<PaneWindow*, kWindowCount> PaneWindows_{};  // children of the control

  QImage canvas_;
  bool created_ = false;
  bool destroyed_ = false;
  int timerId_ = 0;
};

}  // namespace telvista
