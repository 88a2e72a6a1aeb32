// The side panel's buttons: the five list buttons act on release; the camera pad and the
// plus/minus pairs send their codes to the selected window's link on press and release.
// The mouse is not captured: press and release are each judged by the button under the
// pointer at that moment.
#include "control/module/camera_codes.h"
#include "control/module/telvista_ctrl.h"

namespace telvista {

void CTelvistaCtrl::OnPanelPress(int x, int y) {
  if (!StrictlyInside(SidePanel_, x, y)) return;
  const int b = ButtonAt(PanelButtons_, x, y, kFirstCameraButton);
  if (const char* code = PressCode(b)) SelectedLink().SendCommand(code);
}

void CTelvistaCtrl::OnPanelRelease(int x, int y) {
  if (!StrictlyInside(SidePanel_, x, y)) return;
  const int b = ButtonAt(PanelButtons_, x, y);
  switch (b) {
    case -1:
      return;
    case 0:
      ConnectAll();
      return;
    case 1:
      DisconnectAll();
      return;
    case 2:
      RecordAll();
      return;
    case 3:
      StopAllRecording();
      return;
    case 4:
      RunSettingsCommand();
      return;
    default:
      if (const char* code = ReleaseCode(b, AutoToggle_)) SelectedLink().SendCommand(code);
  }
}

void CTelvistaCtrl::ConnectAll() {
  const int n = WindowCount(Settings_.WindowNumber);
  for (int i = 0; i < n; ++i) Links_[i].Connect();
}

void CTelvistaCtrl::DisconnectAll() {
  for (auto& link : Links_) link.Disconnect();
}

void CTelvistaCtrl::RecordAll() {
  const int n = WindowCount(Settings_.TotalChannel);
  for (int i = 0; i < n; ++i) Links_[i].StartRecording();
}

void CTelvistaCtrl::StopAllRecording() {
  const int n = WindowCount(Settings_.TotalChannel);
  for (int i = 0; i < n; ++i) Links_[i].StopRecording();
}

}  // namespace telvista
