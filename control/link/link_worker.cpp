// The worker of a connection: start steps, receive loop with its silence rules, end steps.
#include <arpa/inet.h>
#include <sys/socket.h>

#include <algorithm>
#include <climits>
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
// A silent stream held open by KeepAlive is logged when the silence begins and then once a
// minute (600 waits), not on every wait.
constexpr int32_t kSilenceLogEvery = 600;
// Datagrams taken per receive call, and calls per wake-up at most (then the loop checks its
// flags and waits again, which returns at once while more are queued).
constexpr int kReceiveCalls = 64;

std::atomic<int64_t> g_minimumReceiveBuffer{1 << 20};
}  // namespace

void ChannelLink::SetMinimumReceiveBuffer(int64_t bytes) {
  g_minimumReceiveBuffer.store(bytes);
}

int ChannelLink::ReceiveBufferRequest(int32_t buffSizeKb) {
  // 64 bits: BuffSize x 1024 overflows 32 bits from 2097152 on. The kernel takes an int and
  // doubles it, so stay at or below INT_MAX / 2.
  const int64_t fromSettings = static_cast<int64_t>(std::max<int32_t>(buffSizeKb, 0)) * 1024;
  const int64_t asked = std::max(fromSettings, g_minimumReceiveBuffer.load());
  return static_cast<int>(std::clamp<int64_t>(asked, 0, INT_MAX / 2));
}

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
  Socket.store(fd);
  sockaddr_in first{};
  first.sin_family = AF_INET;
  first.sin_port = htons(static_cast<uint16_t>(config.ServerPort & 0xFFFF));
  first.sin_addr.s_addr = inet_addr(config.ResolvedIP);
  const bool locating = config.UseSecu == 1;
  BeginConnectionState(first, locating);
  SetReceiveBuffer(fd, config.BuffSize);

  if (locating) {
    WorkerSend(ServerAddr, BuildLocate(config.SecuRand, config.SecuID));
  } else {
    WorkerSend(ServerAddr, BuildConnect(config.ServerPwd));
  }
  Running.store(1);
  IdleWaits = 0;
  LocateRetries = 0;
  return true;
}

void ChannelLink::SetReceiveBuffer(int fd, int32_t buffSizeKb) {
  const int asked = ReceiveBufferRequest(buffSizeKb);
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &asked, sizeof asked);
  // Linux reports twice what it granted (the rest is its bookkeeping); net.core.rmem_max caps
  // the grant.
  int reported = 0;
  socklen_t size = sizeof reported;
  if (getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &reported, &size) != 0) return;
  const int granted = reported / 2;
  if (granted < asked)
    LogEvent("窗口%d 网络接收缓冲区只得到%dK字节（要求%dK字节），请调高系统参数 net.core.rmem_max",
             WindowNumber(), granted / 1024, asked / 1024);
}

void ChannelLink::ReceiveLoop() {
  using Clock = std::chrono::steady_clock;
  const int fd = Socket.load();
  // One wait lasts one unit whatever arrives in it: datagrams dropped for their sender wake
  // the loop but do not shorten the silence being counted.
  Clock::time_point waitEnd = Clock::now() + waitUnit_;
  while (Running.load() == 1) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(waitEnd - Clock::now());
    const int woke = WaitReadable(fd, static_cast<int>(std::max<int64_t>(left.count(), 0)));
    if (woke == 1) {
      if (ReceiveQueued(fd)) {
        OnHeard();
        waitEnd = Clock::now() + waitUnit_;
      } else if (Clock::now() >= waitEnd) {
        OnSilentWait();
        waitEnd = Clock::now() + waitUnit_;
      }
    } else if (woke == 0) {
      OnSilentWait();
      waitEnd = Clock::now() + waitUnit_;
    }
  }
}

bool ChannelLink::ReceiveQueued(int fd) {
  // Every queued datagram, several per call: the same as one datagram per wake-up, with
  // fewer wake-ups and calls. A datagram that ends the connection ends the batch too.
  mmsghdr messages[kReceiveBatch];
  iovec vectors[kReceiveBatch];
  sockaddr_in senders[kReceiveBatch];
  bool heard = false;
  for (int call = 0; call < kReceiveCalls; ++call) {
    for (size_t i = 0; i < kReceiveBatch; ++i) {
      vectors[i] = {RecvBuffer.get() + i * kReceiveSize, kReceiveSize};
      messages[i] = mmsghdr{};
      messages[i].msg_hdr.msg_iov = &vectors[i];
      messages[i].msg_hdr.msg_iovlen = 1;
      messages[i].msg_hdr.msg_name = &senders[i];
      messages[i].msg_hdr.msg_namelen = sizeof senders[i];
    }
    const int n = recvmmsg(fd, messages, kReceiveBatch, MSG_DONTWAIT, nullptr);
    if (n <= 0) break;
    for (int i = 0; i < n; ++i) {
      uint8_t* buffer = RecvBuffer.get() + static_cast<size_t>(i) * kReceiveSize;
      const size_t received = std::min<size_t>(messages[i].msg_len, kReceiveSize);
      // Bytes after the datagram read as zero, as from a buffer cleared before the receive.
      std::memset(buffer + received, 0, kReceiveSize - received);
      heard |= HandleDatagram(buffer, received, senders[i]);
      if (Running.load() != 1) return heard;
    }
    if (n < static_cast<int>(kReceiveBatch)) break;
  }
  return heard;
}

void ChannelLink::OnHeard() {
  IdleWaits = 0;
  if (silenceLoggedAt_ != 0) {
    silenceLoggedAt_ = 0;
    LogEvent("窗口%d 已恢复接收视频数据", WindowNumber());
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
      if (silenceLoggedAt_ == 0 || IdleWaits - silenceLoggedAt_ >= kSilenceLogEvery) {
        silenceLoggedAt_ = IdleWaits;
        LogEvent("窗口%d 掉线！自动恢复连接！", WindowNumber());
      }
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
