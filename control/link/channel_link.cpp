// The UI thread's side of a link: connect, disconnect, requests, sound, window binding.
#include "control/link/channel_link.h"

#include "control/camera/camera_url.h"
#include "control/link/udp_socket.h"
#include "control/settings/ex_settings.h"
#include "control/settings/telvista_log.h"
#include "tkl_player/TKL_Player.h"

namespace telvista {

using namespace std::chrono_literals;

ChannelLink::ChannelLink() : RecvBuffer(new uint8_t[kReceiveBatch * kReceiveSize]()) {}

ChannelLink::~ChannelLink() {
  // A worker still in its start steps sets Running again, so keep clearing it until the
  // worker is gone.
  while (WorkerActive.load() == 1) {
    Running.store(0);
    std::this_thread::sleep_for(1ms);
  }
  if (Thread.joinable()) Thread.join();
}

ChannelConfig* ChannelLink::Config() const {
  GlobalConfig* global = LiveSettings();
  if (global == nullptr || WindowIndex < 0 || WindowIndex >= kWindowCount) return nullptr;
  return &global->Channels[WindowIndex];
}

bool ChannelLink::Connect() {
  if (Running.load() == 1) return true;
  ChannelConfig* config = Config();
  if (config == nullptr || VideoWindow == nullptr) return false;
  if (WorkerActive.load() == 1) {
    std::unique_lock lock(doneMutex_);
    if (!doneCv_.wait_for(lock, 2000ms, [this] { return workerDone_; })) return false;
  }
  // The previous worker has ended or is returning from its last step.
  if (Thread.joinable()) Thread.join();
  const ExSettings* ex = LiveExSettings();
  cameraUrl_ = ex != nullptr ? ex->cameras[WindowIndex].url : std::string();
  cameraTransport_ = ex != nullptr ? ex->cameras[WindowIndex].transport : std::string("tcp");
  ptzNoticeLogged_ = false;
  if (cameraUrl_.empty())
    LogEvent("窗口%d 连接%s", WindowNumber(), config->ServerIP);
  else
    LogEvent("窗口%d 连接%s", WindowNumber(), camera::RedactCameraUrl(cameraUrl_).c_str());
  {
    std::lock_guard lock(doneMutex_);
    workerDone_ = false;
  }
  // Set before the thread starts (the worker sets it again as its first step), so that
  // neither a second Connect nor the control's teardown sees an idle link in between.
  WorkerActive.store(1);
  Thread = std::thread(&ChannelLink::Worker, this);
  return true;
}

bool ChannelLink::Disconnect() {
  int32_t running = 1;
  if (Running.compare_exchange_strong(running, 0)) LogEvent("窗口%d 已断开连接", WindowNumber());
  return true;
}

void ChannelLink::SendWhileRunning(const LinkDatagram& datagram) {
  std::lock_guard lock(mutex_);
  int fd = Socket.load();
  if (Running.load() != 1 || fd < 0) return;
  SendDatagramTo(fd, ServerAddr, datagram.data(), datagram.size());
}

void ChannelLink::SendCommand(const char* code) {
  if (IsCameraWindow()) {
    // No camera control over RTSP: the pad does nothing; the first press says so.
    if (!ptzNoticeLogged_) LogEvent("窗口%d 是网络摄像机，不支持云台和镜头控制", WindowNumber());
    ptzNoticeLogged_ = true;
    return;
  }
  SendWhileRunning(BuildCommand(code));
}
void ChannelLink::SendHeartbeat() {
  SendWhileRunning(BuildRequest(MsgHeartbeat));
}
void ChannelLink::RequestHeader() {
  if (!cameraUrl_.empty()) {
    cameraHeaderWanted_.store(true);
    return;
  }
  SendWhileRunning(BuildRequest(MsgHeader));
}

bool ChannelLink::IsCameraWindow() const {
  const ExSettings* ex = LiveExSettings();
  if (WorkerActive.load() == 1) return !cameraUrl_.empty();
  return ex != nullptr && WindowIndex >= 0 && WindowIndex < kWindowCount &&
         !ex->cameras[WindowIndex].url.empty();
}

void ChannelLink::SetAudio(int on) {
  std::lock_guard lock(mutex_);
  int32_t player = Player.load();
  if (Running.load() != 1 || player < 0) return;
  if (RODIVODOD_GetMediaStreamType(player) != 1) RODIVODOD_EnableAudio(player, on);
}

int32_t ChannelLink::BindPlayerWindow(platform::Window* window) {
  std::lock_guard lock(mutex_);
  int32_t player = Player.load();
  if (player < 0) return 0;
  return RODIVODOD_SetVideoWindow(player, window, 0);
}

uint16_t ChannelLink::SocketPort() const {
  std::lock_guard lock(mutex_);
  int fd = Socket.load();
  return fd < 0 ? 0 : LocalPort(fd);
}

}  // namespace telvista
