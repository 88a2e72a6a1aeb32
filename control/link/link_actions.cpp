// What the worker does with each received datagram, by Type.
#include <arpa/inet.h>

#include <cstring>

#include "control/link/channel_link.h"
#include "control/link/udp_socket.h"
#include "control/settings/telvista_log.h"
#include "tkl_player/TKL_Player.h"

namespace telvista {

void ChannelLink::HandleDatagram(const uint8_t* bytes, size_t received, const sockaddr_in& sender) {
  ReceivedDatagram d;
  if (!ParseDatagram(bytes, received, &d)) return;
  switch (d.type) {
    case MsgHeader:
      OnHeaderFragment(d, sender);
      break;
    case MsgStream:
      // From any sender, also before a header: the player copes with what it cannot use.
      RODIVODOD_StreamWriteToBuf(Player.load(), d.data, d.length, 1, 500, 1);
      RecordPayload(d.data, static_cast<size_t>(d.length));
      break;
    case MsgNotice:
      LogText(d);
      break;
    case MsgDisconnect:
      StopRecording();
      LogEvent("窗口%d 服务器已断开", WindowNumber());
      Running.store(0);
      break;
    case MsgError:
      LogText(d);
      Running.store(0);
      break;
    case MsgLocate:
      OnLocateAnswer(d);
      break;
    case MsgProbe:
      OnProbe(sender);
      break;
    default:
      break;
  }
}

void ChannelLink::OnHeaderFragment(const ReceivedDatagram& d, const sockaddr_in& sender) {
  // A fragment that would carry the header past 1024 bytes is discarded whole.
  if (static_cast<size_t>(HeaderFill) + static_cast<size_t>(d.length) > kStreamHeaderSize) return;
  LocatePending = 0;
  std::memcpy(StreamHeader + HeaderFill, d.data, static_cast<size_t>(d.length));
  HeaderFill += d.length;
  if (static_cast<size_t>(HeaderFill) == kStreamHeaderSize) OnHeaderComplete(sender);
}

void ChannelLink::OnHeaderComplete(const sockaddr_in& sender) {
  const int32_t player = Player.load();
  if (Streaming.load() == 0) {
    if (RODIVODOD_StreamOpen(player, StreamHeader, kStreamHeaderSize, 9999) == 0) {
      WorkerSend(ServerAddr, BuildRequest(MsgDisconnect));
      Running.store(0);
      LogEvent("窗口%d：接收到的远程视频数据有误", WindowNumber());
      HeaderFill = 0;
      return;
    }
    RODIVODOD_StreamEnableDataDriven(player, Config()->DataDriven);
    if (RODIVODOD_GetMediaStreamType(player) != 1) RODIVODOD_EnableAudio(player, 1);
    RODIVODOD_Play(player);
    Streaming.store(1);
    char dotted[16];
    LogEvent("窗口%d 收到%s:%d 的视频数据", WindowNumber(), FormatIPv4(sender.sin_addr, dotted),
             ntohs(sender.sin_port));
    std::lock_guard lock(mutex_);
    ServerAddr = sender;
  }
  RecordHeader();
  HeaderFill = 0;
}

void ChannelLink::OnLocateAnswer(const ReceivedDatagram& d) {
  LocatedAddr = ParseSocketAddress(d.data, d.dataBytes);
  char dotted[16];
  LogEvent("寰宇寻解析：%s:%d", FormatIPv4(LocatedAddr.sin_addr, dotted),
           ntohs(LocatedAddr.sin_port));
  WorkerSend(LocatedAddr, BuildRequest(MsgProbe));
}

void ChannelLink::OnProbe(const sockaddr_in& sender) {
  if (LocatePending != 1) return;
  WorkerSend(sender, BuildConnect(Config()->ServerPwd));
  LocatePending = 0;
}

void ChannelLink::LogText(const ReceivedDatagram& d) {
  // The text up to its NUL or the end of the received bytes, terminated on the stack.
  char text[kMaxDataLength + 1];
  std::string_view view = DatagramText(d);
  std::memcpy(text, view.data(), view.size());
  text[view.size()] = '\0';
  LogEvent("窗口%d %s", WindowNumber(), text);
}

}  // namespace telvista
