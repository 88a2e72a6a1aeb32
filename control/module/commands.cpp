// The operator's commands: the context menu's command ids, the channel information box, the
// settings command and About.
#include <QContextMenuEvent>
#include <cstdio>
#include <memory>

#include "control/camera/camera_url.h"
#include "control/module/about_dialog.h"
#include "control/module/channel_info.h"
#include "control/module/command_ids.h"
#include "control/module/context_menu.h"
#include "control/module/playback_launch.h"
#include "control/module/recording_drive.h"
#include "control/module/telvista_ctrl.h"
#include "control/module/telvista_ids.h"
#include "control/settings/settings_dialog.h"
#include "control/settings/settings_store.h"
#include "control/settings/telvista_log.h"
#include "platform/prompt.h"

namespace telvista {

ChannelLink& CTelvistaCtrl::SelectedLink() {
  return Links_[WindowIndex(Settings_.WindowSelected)];
}

void CTelvistaCtrl::OnCommand(int id) {
  switch (id) {
    case ID_LAYOUT_1:
      SetLayout(1);
      break;
    case ID_LAYOUT_4:
      SetLayout(4);
      break;
    case ID_LAYOUT_9:
      SetLayout(9);
      break;
    case ID_LAYOUT_16:
      SetLayout(16);
      break;
    case ID_CHANNEL_INFO:
      ShowChannelInfo();
      break;
    case ID_CONNECT:
      SelectedLink().Connect();
      break;
    case ID_DISCONNECT:
      SelectedLink().Disconnect();
      break;
    case ID_RECORD:
      SelectedLink().StartRecording();
      break;
    case ID_STOP_RECORD:
      SelectedLink().StopRecording();
      break;
    case ID_PLAYBACK:
      LaunchPlayback(Settings_, this);
      break;
    case ID_AUDIO_ON:
      SelectedLink().SetAudio(1);
      break;
    case ID_AUDIO_OFF:
      SelectedLink().SetAudio(0);
      break;
    case ID_FULL_SCREEN:
      ShowFullScreen();
      break;
    case ID_SETTINGS:
      RunSettingsCommand();
      break;
    case ID_ABOUT:
      AboutBox();
      break;
    default:
      break;
  }
}

void CTelvistaCtrl::ShowChannelInfo() {
  const int s = WindowIndex(Settings_.WindowSelected);
  const ChannelConfig& c = Settings_.Channels[s];
  char text[768];
  const ExCameraSettings& cam = ExSettings_.cameras[s];
  if (!cam.url.empty())  // a camera window: its URL without the password
    std::snprintf(text, sizeof text, "当前窗口：%d\n网络摄像机：%s\n传输方式：%s", s + 1,
                  camera::RedactCameraUrl(cam.url).c_str(), cam.transport == "udp" ? "UDP" : "TCP");
  else
    std::snprintf(text, sizeof text, "当前窗口：%d\n服务器端地址：%s\n服务器端口：%d", s + 1,
                  c.ServerIP, c.ServerPort);
  // Then what the window's live picture does now. Captioned with the program's name, as a
  // component's own message boxes are by default.
  win::MessageBoxA(this, text + LiveFiguresText(LiveFiguresOf(Links_[s].Player)), kAppName,
                   win::MB_OK);
}

void CTelvistaCtrl::RunSettingsCommand() {
  if (RunSettingsDialog(Settings_, ExSettings_, 0, this) != 1) return;
  LogEvent("系统设置参数被用户更改");
  SaveSettings(Settings_);
  SaveExSettings(Settings_, ExSettings_);
  // Saved with the next confirmed dialog or the control's destruction.
  EnsureRecordingDriveEnabled(Settings_);
  ApplyStoragePlan();
}

void CTelvistaCtrl::AboutBox() {
  RunAboutDialog(this);
}

void CTelvistaCtrl::contextMenuEvent(QContextMenuEvent* event) {
  // A request from the keyboard carries no point: the point 5 pixels into the client area,
  // outside the pane area, so no menu opens.
  const QPoint client =
      event->reason() == QContextMenuEvent::Keyboard ? QPoint(5, 5) : event->pos();
  OpenContextMenu(client, mapToGlobal(client));
  event->accept();
}

void CTelvistaCtrl::OpenContextMenu(QPoint client, QPoint screen) {
  if (!InsideOrOnBorder(PaneArea_, client.x(), client.y())) return;
  std::unique_ptr<QMenu> menu(BuildContextMenu(this));
  QAction* chosen = menu->exec(screen);
  const int id = chosen != nullptr ? chosen->data().toInt() : 0;
  menu.reset();
  if (id != 0) OnCommand(id);
}

}  // namespace telvista
