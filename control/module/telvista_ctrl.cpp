// Construction, window creation, the housekeeping timer and destruction of the control.
#include "control/module/telvista_ctrl.h"

#include <QTimerEvent>
#include <chrono>
#include <cstring>
#include <thread>

#include "control/module/pane_window.h"
#include "control/module/wall_artwork.h"
#include "control/settings/settings_store.h"
#include "control/settings/telvista_log.h"

namespace telvista {

CTelvistaCtrl::CTelvistaCtrl() {
  std::memset(&Settings_, 0, sizeof Settings_);
  SetLiveSettings(&Settings_);
  SetLiveExSettings(&ExSettings_);
}

CTelvistaCtrl::~CTelvistaCtrl() {
  Destroy();
  for (auto*& pane : PaneWindows_) {
    delete pane;
    pane = nullptr;
  }
  // Every worker has ended (Destroy waited for them): nobody reads the record any more.
  if (LiveSettings() == &Settings_) SetLiveSettings(nullptr);
  if (LiveExSettings() == &ExSettings_) SetLiveExSettings(nullptr);
}

int CTelvistaCtrl::Create(QWidget* parent, int cx, int cy) {
  // 1. The window itself.
  if (created_) return -1;
  setParent(parent);
  setGeometry(0, 0, cx, cy);
  setMouseTracking(true);
  setAttribute(Qt::WA_OpaquePaintEvent);
  canvas_ = QImage(cx, cy, QImage::Format_RGB32);
  canvas_.fill(kWallBackground);
  // 2. The highlight pens.
  lightPen_ = QPen(QColor(kLightPen), 1, Qt::SolidLine);
  darkPen_ = QPen(QColor(kDarkPen), 1, Qt::SolidLine);
  // 3. The idle picture.
  idlePicture_ = Artwork(kArtIdlePicture);
  // 4. The pane windows, each attached to its link.
  for (int i = 0; i < kWindowCount; ++i) {
    PaneWindows_[i] = new PaneWindow(this, kPaneWindowIdBase + i, idlePicture_);
    Links_[i].WindowIndex = i;
    Links_[i].VideoWindow = PaneWindows_[i]->Handle();
  }
  // 5. Defaults, then the INI file. Storage housekeeping (loop recording, spill-over) from
  // then on.
  LoadSettings(Settings_);
  LoadExSettings(Settings_, ExSettings_);
  StartStorage();
  // 6. Side panel, its buttons and the pane area, from the creation size only.
  SidePanel_ = SidePanelRect(cx, cy);
  ComputePanelButtons(SidePanel_, PanelButtons_);
  PaneArea_ = PaneAreaRect(cx, cy);
  // 7. The layout.
  ComputePaneRects();
  PlacePaneWindows();
  // 8. The housekeeping timer.
  timerId_ = startTimer(kHousekeepingPeriodMs);
  // 9.
  LogEvent("成功启动数字监控系统");
  created_ = true;
  OnDraw();
  return 0;
}

void CTelvistaCtrl::Destroy() {
  if (!created_ || destroyed_) return;
  destroyed_ = true;
  UpdateViewRoles();  // all back to ordinary panes: the windows are going
  if (timerId_ != 0) killTimer(timerId_);
  timerId_ = 0;
  // Running first, so that no worker starts anything new while the settings are saved.
  for (auto& link : Links_) link.Running = 0;
  SaveSettings(Settings_);
  SaveExSettings(Settings_, ExSettings_);
  auto anyActive = [this] {
    for (const auto& link : Links_)
      if (link.WorkerActive != 0) return true;
    return false;
  };
  // No time limit: a worker inside a network wait ends within one wait of its loop. A worker
  // still in its start steps sets Running after it was cleared, so it is cleared again.
  while (anyActive()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    for (auto& link : Links_) link.Running = 0;
  }
  StopStorage();
}

void CTelvistaCtrl::HousekeepingTimer() {
  for (auto& link : Links_) {
    link.SendHeartbeat();
    link.CheckRecordingRollover();
  }
}

void CTelvistaCtrl::timerEvent(QTimerEvent*) {
  HousekeepingTimer();
}

QWidget* CTelvistaCtrl::PaneWidget(int i) const {
  return PaneWindows_[i] ? PaneWindows_[i]->Widget() : nullptr;
}

}  // namespace telvista
