/*
 * Runs one simulated DVR server per channel on its own thread. Run waits at most 20 ms at a time,
 * lets Tick end, silence or pace the session, then polls the socket and hands each received
 * datagram to OnDatagram. A Connect with the right password creates the one session, sends the
 * 1024-byte header and prepares the first stream datagram; PumpStream then sends each prepared
 * datagram once it is due, applying loss, reordering and duplication from the fault options.
 * mutex_ guards the session, counters, commands and view; the public methods take it, and most
 * private ones run with it held.
 */
#include "tools/dvr_sim/sim_channel.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>

#include <cstring>

#include "control/link/link_datagram.h"
#include "control/link/udp_socket.h"

namespace dvrsim {

using telvista::BuildDatagram;
using telvista::BuildRequest;
using namespace std::chrono_literals;

namespace {

// Address and port only; this is how the session's peer is recognised.
bool SameAddress(const sockaddr_in& a, const sockaddr_in& b) {
  return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}

std::string Dotted(const sockaddr_in& a) {
  char dotted[16];
  return std::string(telvista::FormatIPv4(a.sin_addr, dotted)) + ":" +
         std::to_string(ntohs(a.sin_port));
}

// Converts fractional seconds from the fault options, e.g. 1.5 to 1500 ms in Clock ticks.
Clock::duration Seconds(double seconds) {
  return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

}  // namespace

void SendLogged(RunContext& run, int channel, int fd, const sockaddr_in& to, const uint8_t* data,
                size_t size) {
  // Anything but loopback is refused and only noted as an event, so it is neither counted nor
  // sent.
  if (!IsLoopback(to)) {
    run.log.Event("ch" + std::to_string(channel + 1) + " not sent: " + Dotted(to) +
                  " is not a loopback address");
    return;
  }
  // Logged first, so that a test that sees the datagram's effect also finds it in the log.
  run.log.Record(channel, to, data, size);
  telvista::SendDatagramTo(fd, to, data, size);
}

// Each channel seeds its generator with the fault seed plus its index, so runs with the same seed
// repeat the same faults per channel while channels differ.
SimChannel::SimChannel(int index, RunContext& run)
    : index_(index), run_(run), random_(run.options.faults.seed + static_cast<uint32_t>(index)) {}

SimChannel::~SimChannel() {
  Stop();
  telvista::CloseUdpSocket(fd_);
}

bool SimChannel::Bind(const sockaddr_in& local) {
  fd_ = telvista::OpenUdpSocket(ntohl(local.sin_addr.s_addr), ntohs(local.sin_port));
  if (fd_ < 0) return false;
  // Room for bursts while a slow client catches up.
  int size = 1 << 20;
  setsockopt(fd_, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
  address_ = local;
  // The port is read back from the socket rather than taken from `local`.
  address_.sin_port = htons(telvista::LocalPort(fd_));
  return true;
}

uint16_t SimChannel::Port() const {
  return ntohs(address_.sin_port);
}

void SimChannel::Start() {
  thread_ = std::thread(&SimChannel::Run, this);
}

void SimChannel::Stop() {
  // Joining first keeps the thread from touching the session meanwhile; the thread exits only once
  // the stop flag, the run time or the abrupt-end fault ends its loop.
  if (thread_.joinable()) thread_.join();
  // Still a session after a stop request: say goodbye. (After an abrupt end there is none.)
  std::lock_guard lock(mutex_);
  if (session_) EndSessionLocked(true, "stopped");
  finished_.store(true);
}

void SimChannel::Run() {
  const FaultOptions& faults = run_.options.faults;
  const Clock::time_point runEnd = run_.start + run_.options.maxRunTime;
  const bool abrupt = faults.abruptEndAfter >= 0;
  const Clock::time_point abruptAt = run_.start + Seconds(faults.abruptEndAfter);
  while (!run_.stop.load()) {
    Clock::time_point now = Clock::now();
    // An abrupt end drops the session without MsgDisconnect, so the client learns of it only by
    // silence, and Stop later finds no session to say goodbye to.
    if (abrupt && now >= abruptAt) {
      std::lock_guard lock(mutex_);
      session_.reset();  // gone without a word
      Event("abrupt end");
      break;
    }
    if (now >= runEnd) {
      std::lock_guard lock(mutex_);
      if (session_) EndSessionLocked(true, "run time over");
      break;
    }
    // Tick may pull this earlier, to the next datagram's due time.
    Clock::time_point wake = now + 20ms;
    {
      std::lock_guard lock(mutex_);
      Tick(now, &wake);
    }
    auto wait = std::chrono::duration_cast<std::chrono::nanoseconds>(wake - Clock::now());
    // A due time already past means polling without waiting.
    if (wait < 0ns) wait = 0ns;
    timespec ts{static_cast<time_t>(wait.count() / 1000000000),
                static_cast<long>(wait.count() % 1000000000)};
    pollfd p{fd_, POLLIN, 0};
    if (ppoll(&p, 1, &ts, nullptr) > 0) Receive();
  }
  finished_.store(true);
}

void SimChannel::Receive() {
  uint8_t buffer[2048];
  // Reads at most 64 datagrams per wakeup, so that pacing in Tick is not held up; the non-blocking
  // read returns below 0 once the socket is empty, and the rest wait for the next poll.
  for (int i = 0; i < 64; ++i) {
    sockaddr_in from{};
    socklen_t fromSize = sizeof from;
    ssize_t n = recvfrom(fd_, buffer, sizeof buffer, MSG_DONTWAIT,
                         reinterpret_cast<sockaddr*>(&from), &fromSize);
    if (n < 0) return;
    OnDatagram(buffer, static_cast<size_t>(n), from);
  }
}

void SimChannel::OnDatagram(const uint8_t* data, size_t size, const sockaddr_in& from) {
  // Each message starts with an 8-byte head of type and length; shorter datagrams are ignored and
  // not counted.
  if (size < 8) return;
  const int32_t type = telvista::ReadInt32(data);
  // Texts are read up to their NUL within the datagram.
  std::string text(reinterpret_cast<const char*>(data + 8),
                   strnlen(reinterpret_cast<const char*>(data + 8), size - 8));
  std::lock_guard lock(mutex_);
  ++received_[type];
  const bool fromClient = session_ && SameAddress(from, session_->peer);
  // Only datagrams from the session's client refresh the heartbeat timer, whatever their type.
  if (fromClient) session_->lastHeard = Clock::now();
  switch (type) {
    case telvista::MsgConnect:
      OnConnect(text, from);
      break;
    case telvista::MsgHeader:
      if (fromClient && !session_->silent) SendHeaderLocked();
      break;
    case telvista::MsgDisconnect:
      if (fromClient) EndSessionLocked(false, "client disconnected");
      break;
    case telvista::MsgCommand:
      // Commands are taken from any sender, with or without a session; only their first four
      // characters are used.
      OnCommand(text.substr(0, 4));
      break;
    case telvista::MsgProbe:
      // Probes are answered for any sender, with or without a session, unless the session has
      // fallen silent.
      if (!(session_ && session_->silent)) {
        auto probe = BuildRequest(telvista::MsgProbe);
        SendLocked(from, probe.data(), probe.size());
      }
      break;
    default:
      break;  // heartbeats only keep the session alive
  }
}

void SimChannel::OnConnect(const std::string& password, const sockaddr_in& from) {
  const DvrSimOptions& options = run_.options;
  // A configured error text refuses every connection, whatever the password.
  if (!options.faults.errorText.empty() || password != options.password) {
    const std::string& text =
        options.faults.errorText.empty() ? std::string("密码错误") : options.faults.errorText;
    uint8_t out[telvista::kReceiveSize];
    // The text with its NUL, capped at kMaxDataLength.
    size_t size =
        text.size() + 1 < telvista::kMaxDataLength ? text.size() + 1 : telvista::kMaxDataLength;
    size_t n =
        BuildDatagram(telvista::MsgError, static_cast<int32_t>(size), text.c_str(), size, out);
    SendLocked(from, out, n);
    Event("refused a connection from " + Dotted(from));
    return;
  }
  // Without a configured factory each session gets a synthetic source at 2,000,000 bits per
  // second.
  auto source = options.source ? options.source(index_) : MakeSyntheticSource(index_, 2000000);
  if (!source) {
    const std::string text = "无视频源";  // no video source
    SendTextTo(from, telvista::MsgError, text);
    Event("no stream source for a connection from " + Dotted(from));
    return;
  }
  auto session = std::make_unique<Session>();
  session->peer = from;
  session->started = session->lastHeard = session->viewMoved = Clock::now();
  session->source = std::move(source);
  std::memcpy(session->header.data(), session->source->Header(), session->header.size());
  // The refuseHeader fault blanks the first 16 bytes of the header sent to the client.
  if (options.faults.refuseHeader) std::memset(session->header.data(), 0, 16);
  // A connect while a session exists replaces it, with no MsgDisconnect to the earlier peer.
  session_ = std::move(session);
  // The new source starts at the camera's current view, which outlives sessions.
  session_->source->SetView(view_.Pan(), view_.Tilt(), view_.Zoom());
  Event("session from " + Dotted(from));
  SendHeaderLocked();
  FetchNext();
}

void SimChannel::OnCommand(const std::string& code) {
  commands_.push_back(code);
  bool moved = view_.Apply(code);
  if (moved && session_) session_->source->SetView(view_.Pan(), view_.Tilt(), view_.Zoom());
  Event("command " + code +
        (moved ? " view " + std::to_string(view_.Pan()) + "," + std::to_string(view_.Tilt()) +
                     " zoom " + std::to_string(view_.Zoom())
               : std::string()));
}

void SimChannel::Tick(Clock::time_point now, Clock::time_point* wake) {
  if (!session_) return;
  const FaultOptions& faults = run_.options.faults;
  if (now - session_->lastHeard > run_.options.heartbeatTimeout) {
    EndSessionLocked(true, "no heartbeat from the client");
    return;
  }
  auto age = now - session_->started;
  // Ages count from the session's start, so disconnectAfter 2.5 ends a session 2.5 s after its
  // Connect; a negative value turns the fault off.
  if (faults.disconnectAfter >= 0 && age >= Seconds(faults.disconnectAfter)) {
    EndSessionLocked(true, "ends the session");
    return;
  }
  if (faults.silenceAfter >= 0 && age >= Seconds(faults.silenceAfter) && !session_->silent) {
    session_->silent = true;
    Event("falls silent");
  }
  // A silent session still times out on heartbeats but sends nothing.
  if (session_->silent) return;
  PumpStream(now);
  // Waking at the next due time sends it on time rather than at the next 20 ms tick.
  if (session_->nextSize > 0 && session_->nextDue < *wake) *wake = session_->nextDue;
}

void SimChannel::PumpStream(Clock::time_point now) {
  Session& s = *session_;
  // The view moves by the time elapsed since the last pump, then the source follows it.
  view_.Advance(std::chrono::duration_cast<std::chrono::microseconds>(now - s.viewMoved));
  s.viewMoved = now;
  s.source->SetView(view_.Pan(), view_.Tilt(), view_.Zoom());
  const FaultOptions& faults = run_.options.faults;
  // Sends every datagram already due, at most 256 per tick so that a long stall does not block the
  // loop; e.g. after a 100 ms stall at 5 ms per datagram, 20 go out at once.
  for (int i = 0; i < 256 && s.nextSize > 0 && s.nextDue <= now; ++i) {
    // A lost datagram is still consumed: FetchNext below moves the stream past it.
    if (!Chance(faults.loss)) {
      // Reordering holds one datagram and sends it right after the next one sent, so batches A, B
      // go out as B, A; while one is held, no other is held.
      if (s.held.empty() && Chance(faults.reorder)) {
        s.held.assign(s.next.data(), s.next.data() + s.nextSize);
      } else {
        SendLocked(s.peer, s.next.data(), s.nextSize);
        if (Chance(faults.duplicate)) SendLocked(s.peer, s.next.data(), s.nextSize);
        if (!s.held.empty()) {
          SendLocked(s.peer, s.held.data(), s.held.size());
          s.held.clear();
        }
      }
    }
    FetchNext();
  }
}

void SimChannel::FetchNext() {
  Session& s = *session_;
  std::chrono::microseconds due{0};
  // Packets go after the 8 bytes left for the message head, which BuildDatagram then fills in.
  int packets = s.source->NextPackets(s.next.data() + 8, kPacketsPerDatagram, &due);
  // A source that has run dry leaves nextSize 0, which stops pumping and no longer moves the wake
  // time.
  if (packets <= 0) {
    s.nextSize = 0;
    return;
  }
  const int32_t length = packets * kTsPacketSize;
  BuildDatagram(telvista::MsgStream, length, nullptr, 0, s.next.data());
  // E.g. 7 packets give a length of 1316 and a datagram of 1324 bytes.
  s.nextSize = 8 + static_cast<size_t>(length);
  // Due times are relative to the session's start, so each new session's stream begins at once.
  s.nextDue = s.started + due;
}

void SimChannel::SendHeaderLocked() {
  uint8_t out[8 + 512];
  // The 1024-byte header goes as two MsgHeader datagrams of 512 bytes each.
  for (int half = 0; half < 2; ++half) {
    size_t n =
        BuildDatagram(telvista::MsgHeader, 512, session_->header.data() + half * 512, 512, out);
    SendLocked(session_->peer, out, n);
  }
}

void SimChannel::SendTextTo(const sockaddr_in& to, int32_t type, const std::string& text) {
  // The text and its NUL, cut to what fits a datagram.
  uint8_t out[telvista::kReceiveSize];
  size_t size = std::min(text.size() + 1, telvista::kMaxDataLength);
  size_t n = BuildDatagram(static_cast<telvista::LinkMessageType>(type), static_cast<int32_t>(size),
                           text.c_str(), size, out);
  // Forces the last byte to NUL, so a text cut at kMaxDataLength still ends in one.
  out[n - 1] = 0;
  SendLocked(to, out, n);
}

void SimChannel::SendTextLocked(int32_t type, const std::string& text) {
  if (session_) SendTextTo(session_->peer, type, text);
}

void SimChannel::EndSessionLocked(bool sendDisconnect, const char* why) {
  if (!session_) return;
  if (sendDisconnect) {
    auto bye = BuildRequest(telvista::MsgDisconnect);
    SendLocked(session_->peer, bye.data(), bye.size());
  }
  Event(std::string("session ended: ") + why);
  session_.reset();
}

void SimChannel::SendLocked(const sockaddr_in& to, const uint8_t* data, size_t size) {
  SendLogged(run_, index_, fd_, to, data, size);
}

void SimChannel::Event(const std::string& line) {
  run_.log.Event("ch" + std::to_string(index_ + 1) + " " + line);
}

bool SimChannel::Chance(double rate) {
  // A zero rate draws no random number, so a fault that is off leaves the draws of the others
  // unchanged.
  if (rate <= 0) return false;
  return std::uniform_real_distribution<double>(0, 1)(random_) < rate;
}

void SimChannel::SendNotice(const std::string& text) {
  std::lock_guard lock(mutex_);
  SendTextLocked(telvista::MsgNotice, text);
}

void SimChannel::SendError(const std::string& text) {
  std::lock_guard lock(mutex_);
  SendTextLocked(telvista::MsgError, text);
  // An error ends the session without MsgDisconnect.
  if (session_) {
    Event("session ended: error sent");
    session_.reset();
  }
}

void SimChannel::SendDisconnect() {
  std::lock_guard lock(mutex_);
  EndSessionLocked(true, "on request");
}

bool SimChannel::SessionActive() const {
  std::lock_guard lock(mutex_);
  return session_ != nullptr;
}

int SimChannel::ReceivedCount(int32_t type) const {
  std::lock_guard lock(mutex_);
  auto it = received_.find(type);
  return it == received_.end() ? 0 : it->second;
}

std::vector<std::string> SimChannel::Commands() const {
  std::lock_guard lock(mutex_);
  return commands_;
}

void SimChannel::View(int* pan, int* tilt, int* zoom) const {
  std::lock_guard lock(mutex_);
  *pan = view_.Pan();
  *tilt = view_.Tilt();
  *zoom = view_.Zoom();
}

}  // namespace dvrsim
