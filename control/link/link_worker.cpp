// The worker of a connection: start steps, receive loop with its silence rules, end steps.
#include <arpa/inet.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstring>

#include "control/link/channel_link.h"
#include "control/link/udp_socket.h"
#include "control/settings/telvista_log.h"
#include "platform/sound.h"
#include "tkl_player/TKL_Player.h"

namespace telvista {

namespace {
// Consecutive silent waits after which a pending locate request is sent again, and after
// which a connection ends (unless KeepAlive holds an open stream).
constexpr int32_t kLocateResendAfter = 30;
constexpr int32_t kSilenceLimit = 100;
constexpr int32_t kLocateAttempts = 4;
}  // namespace

void ChannelLink::Worker() {
  if (!cameraUrl_.empty()) {
    CameraWorker();
    FinishWorker();
    return;
  }
  if (StartSteps()) {
    ReceiveLoop();
    EndSteps();
  }
  FinishWorker();
}

void ChannelLink::FinishWorker() {
  Streaming.store(0);
  WorkerActive.store(0);
  std::lock_guard lock(doneMutex_);
  workerDone_ = true;
  doneCv_.notify_all();
}

bool ChannelLink::StartSteps() {
  WorkerActive.store(1);
  LocatePending = 0;
  HeaderFill = 0;
  ChannelConfig& config = *Config();

  in_addr resolved{};
  if (!ResolveIPv4(config.ServerIP, &resolved)) {
    LogEvent("窗口%d 解析IP地址失败", WindowNumber());
    return false;
  }
  char dotted[16];
  std::snprintf(config.ResolvedIP, sizeof config.ResolvedIP, "%s", FormatIPv4(resolved, dotted));

  int32_t player = RODIVODOD_CreatePlayer(5, 0);
  if (player < 0) {
    LogEvent("窗口%d 创建播放系统失败", WindowNumber());
    return false;
  }
  Player.store(player);
  RODIVODOD_SetDisplayMode(player, 0, 0);
  if (RODIVODOD_SetVideoWindow(player, VideoWindow, 0) == 0) {
    std::lock_guard lock(mutex_);
    RODIVODOD_ReleasePlayer(player);
    Player.store(-1);
    return false;
  }

  int fd = OpenUdpSocket(INADDR_ANY, 0);
  if (fd < 0) {
    {
      std::lock_guard lock(mutex_);
      RODIVODOD_ReleasePlayer(player);
      Player.store(-1);
    }
    LogEvent("窗口%d 创建网络传输接口失败", WindowNumber());
    return false;
  }
  {
    std::lock_guard lock(mutex_);
    Socket.store(fd);
    ServerAddr = sockaddr_in{};
    ServerAddr.sin_family = AF_INET;
    ServerAddr.sin_port = htons(static_cast<uint16_t>(config.ServerPort & 0xFFFF));
    ServerAddr.sin_addr.s_addr = inet_addr(config.ResolvedIP);
  }
  int receiveBuffer = config.BuffSize * 1024;
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);

  if (config.UseSecu == 1) {
    WorkerSend(ServerAddr, BuildLocate(config.SecuRand, config.SecuID));
    LocatePending = 1;
  } else {
    WorkerSend(ServerAddr, BuildConnect(config.ServerPwd));
  }
  Running.store(1);
  IdleWaits = 0;
  LocateRetries = 0;
  return true;
}

void ChannelLink::ReceiveLoop() {
  const int fd = Socket.load();
  const int waitMs = static_cast<int>(waitUnit_.count());
  while (Running.load() == 1) {
    int woke = WaitReadable(fd, waitMs);
    if (woke == 1) {
      // One datagram per wake-up; the buffer is cleared first, so a failed receive reads as
      // an empty datagram.
      std::memset(RecvBuffer.get(), 0, kReceiveSize);
      sockaddr_in sender{};
      socklen_t senderSize = sizeof sender;
      ssize_t n = recvfrom(fd, RecvBuffer.get(), kReceiveSize, 0,
                           reinterpret_cast<sockaddr*>(&sender), &senderSize);
      HandleDatagram(RecvBuffer.get(), n < 0 ? 0 : static_cast<size_t>(n), sender);
      IdleWaits = 0;
    } else if (woke == 0) {
      OnSilentWait();
    }
  }
}

void ChannelLink::OnSilentWait() {
  const ChannelConfig& config = *Config();
  ++IdleWaits;
  if (IdleWaits > kLocateResendAfter && LocatePending == 1 && config.UseSecu == 1) {
    ++LocateRetries;
    if (LocateRetries == kLocateAttempts) {
      IdleWaits = kSilenceLimit + 1;
    } else {
      WorkerSend(ServerAddr, BuildLocate(config.SecuRand, config.SecuID));
      LogEvent("窗口%d 尝试第%d次连接", WindowNumber(), LocateRetries + 1);
    }
  }
  if (IdleWaits > kSilenceLimit) {
    if (config.KeepAlive == 1 && Streaming.load() == 1) {
      LogEvent("窗口%d 掉线！自动恢复连接！", WindowNumber());
    } else {
      Running.store(0);
      LogEvent("窗口%d 长时间无响应", WindowNumber());
    }
  }
}

void ChannelLink::EndSteps() {
  WorkerSend(ServerAddr, BuildRequest(MsgDisconnect));
  {
    std::lock_guard lock(mutex_);
    CloseUdpSocket(Socket.exchange(-1));
    int32_t player = Player.exchange(-1);
    if (player != -1) RODIVODOD_ReleasePlayer(player);
  }
  StopRecording();
  if (Config()->AlarmOK == 1) win::PlaySoundA(nullptr, nullptr, win::SND_FILENAME | win::SND_ASYNC);
  if (VideoWindow != nullptr) VideoWindow->Invalidate(false);
}

void ChannelLink::WorkerSend(const sockaddr_in& to, const LinkDatagram& datagram) {
  int fd = Socket.load();
  if (fd >= 0) SendDatagramTo(fd, to, datagram.data(), datagram.size());
}

}  // namespace telvista
