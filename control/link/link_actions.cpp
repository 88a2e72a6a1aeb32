// What the worker does with each received datagram: the sender rules first, then the action
// by Type.
//
// Sender rules (a peer on the network must not be able to end a connection, feed the stream
// or shift the header):
// - Once the first header has completed, ServerAddr is fixed and only datagrams from it are
//   handled; any other sender is dropped and counted, with one log line per connection.
// - Before that the set-up takes what it needs, from any sender as before, except:
//   MsgLocate only from the locating service (the address of the first request) and only
//   when it holds a whole socket address; MsgProbe only from the IP address the accepted
//   MsgLocate named, only while pending, only once; and the fragments of one header all
//   from one sender (a fragment from another sender starts the header again).
#include <arpa/inet.h>

#include <cstring>

#include "control/link/channel_link.h"
#include "control/link/udp_socket.h"
#include "control/settings/telvista_log.h"
#include "tkl_player/TKL_Player.h"

namespace telvista {

namespace {
bool SameAddress(const sockaddr_in& a, const sockaddr_in& b) {
  return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}
}  // namespace

void ChannelLink::BeginConnectionState(const sockaddr_in& firstAddress, bool locating) {
  {
    std::lock_guard lock(mutex_);
    ServerAddr = firstAddress;
  }
  serviceAddr_ = firstAddress;
  serverFixed_ = false;
  headerSender_ = sockaddr_in{};
  HeaderFill = 0;
  LocatePending = locating ? 1 : 0;
  LocatedAddr = sockaddr_in{};
  locateAccepted_ = false;
  probeTaken_ = false;
  foreignDropped_.store(0);
  silenceLoggedAt_ = 0;
}

bool ChannelLink::SenderAllowed(const ReceivedDatagram& d, const sockaddr_in& sender) {
  if (serverFixed_) return SameAddress(sender, ServerAddr);
  switch (d.type) {
    case MsgLocate:
      return SameAddress(sender, serviceAddr_);
    case MsgProbe:
      return LocatePending == 1 && locateAccepted_ && !probeTaken_ &&
             sender.sin_addr.s_addr == LocatedAddr.sin_addr.s_addr;
    default:
      return true;
  }
}

void ChannelLink::OnForeignDatagram(const sockaddr_in& sender) {
  if (foreignDropped_.fetch_add(1) != 0) return;
  char dotted[16];
  LogEvent("窗口%d 忽略来自%s:%d 的数据（不是当前服务器）", WindowNumber(),
           FormatIPv4(sender.sin_addr, dotted), ntohs(sender.sin_port));
}

bool ChannelLink::HandleDatagram(const uint8_t* bytes, size_t received, const sockaddr_in& sender) {
  ReceivedDatagram d;
  const bool wellFormed = ParseDatagram(bytes, received, &d);
  if (serverFixed_ && !SameAddress(sender, ServerAddr)) {
    OnForeignDatagram(sender);
    return false;
  }
  if (!wellFormed) return true;  // from an allowed sender: heard, but not acted on
  if (!SenderAllowed(d, sender)) return false;
  switch (d.type) {
    case MsgHeader:
      OnHeaderFragment(d, sender);
      break;
    case MsgStream:
      // Before a header from any sender: the player copes with what it cannot use.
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
      OnLocateAnswer(d, sender);
      break;
    case MsgProbe:
      OnProbe(sender);
      break;
    default:
      break;
  }
  return true;
}

void ChannelLink::OnHeaderFragment(const ReceivedDatagram& d, const sockaddr_in& sender) {
  // The fragments of one header come from one sender: another sender starts it again.
  if (HeaderFill > 0 && !SameAddress(sender, headerSender_)) HeaderFill = 0;
  // A fragment that would carry the header past 1024 bytes is discarded whole.
  if (static_cast<size_t>(HeaderFill) + static_cast<size_t>(d.length) > kStreamHeaderSize) return;
  LocatePending = 0;
  if (HeaderFill == 0) headerSender_ = sender;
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
    serverFixed_ = true;
  }
  RecordHeader();
  HeaderFill = 0;
}

void ChannelLink::OnLocateAnswer(const ReceivedDatagram& d, const sockaddr_in&) {
  // Too short to hold a socket address: nothing to probe.
  if (static_cast<size_t>(d.length) < kSocketAddressSize) return;
  LocatedAddr = ParseSocketAddress(d.data, d.dataBytes);
  locateAccepted_ = true;
  char dotted[16];
  LogEvent("寰宇寻解析：%s:%d", FormatIPv4(LocatedAddr.sin_addr, dotted),
           ntohs(LocatedAddr.sin_port));
  WorkerSend(LocatedAddr, BuildRequest(MsgProbe));
}

void ChannelLink::OnProbe(const sockaddr_in& sender) {
  if (LocatePending != 1) return;
  WorkerSend(sender, BuildConnect(Config()->ServerPwd));
  LocatePending = 0;
  probeTaken_ = true;
}

void ChannelLink::LogText(const ReceivedDatagram& d) {
  // The text up to its NUL or the end of the received bytes, terminated on the stack. The
  // event log replaces control characters, so the text stays on its one line.
  char text[kMaxDataLength + 1];
  std::string_view view = DatagramText(d);
  std::memcpy(text, view.data(), view.size());
  text[view.size()] = '\0';
  LogEvent("窗口%d %s", WindowNumber(), text);
}

}  // namespace telvista
