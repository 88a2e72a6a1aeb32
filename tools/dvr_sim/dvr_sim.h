// dvr-sim: simulated DVR servers and a locating service on the loopback interface, the peer
// of the live view's links in tests, benchmarks and the demo. Not part of the system.
//
// Channel k serves on UDP port basePort + k (0 = a port the system chooses): it checks the
// password of MsgConnect, answers with the 1024-byte header in two 512-byte fragments (also
// on every MsgHeader request), then streams whole transport packets, seven to a MsgStream
// datagram, paced in real time. It watches for heartbeats, ends a session on MsgDisconnect
// and sends one when it ends a session itself, logs camera codes (pan, tilt and zoom move
// the source's view), and answers MsgProbe. The locating service answers MsgLocate for the
// number "%.4d%d" of (secuRand, secuIdBase + k) with channel k's socket address.
//
// Every run is bounded in time, binds and sends to 127.0.0.0/8 only, and keeps a log of every
// datagram it sent.
#pragma once

#include <netinet/in.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tools/dvr_sim/sent_log.h"
#include "tools/dvr_sim/stream_source.h"

namespace dvrsim {

class SimChannel;
class LocateService;
struct RunContext;

// Faults for tests, applied per channel.
struct FaultOptions {
  // Rates 0..1 applied to MsgStream datagrams: dropped, sent twice, held back and sent after
  // the next one.
  double loss = 0;
  double duplicate = 0;
  double reorder = 0;
  // Seconds into a session after which the channel sends nothing at all; < 0 = never.
  double silenceAfter = -1;
  // Seconds into a session after which the server ends it with MsgDisconnect; < 0 = never.
  double disconnectAfter = -1;
  // Seconds into the run after which every channel stops dead, sending nothing more (no
  // MsgDisconnect); < 0 = never.
  double abruptEndAfter = -1;
  // The header sent is one that no player accepts (its first 16 bytes zeroed).
  bool refuseHeader = false;
  // When not empty, MsgConnect is answered with MsgError carrying this text (GBK).
  std::string errorText;
  uint32_t seed = 1;
};

struct DvrSimOptions {
  std::string address = "127.0.0.1";  // must be a loopback address
  uint16_t basePort = 9100;           // 0: every channel gets a port the system chooses
  int channels = 1;
  std::string password;  // MsgConnect must carry exactly this text
  // Locating service: enabled with locate = true, on locatePort (0 = system's choice).
  bool locate = false;
  uint16_t locatePort = 9000;
  int32_t secuRand = 0;
  int32_t secuIdBase = 1;
  // A session without any datagram from its client for this long is ended.
  std::chrono::milliseconds heartbeatTimeout{std::chrono::seconds(180)};
  // The whole run ends after this long, however it is used.
  std::chrono::milliseconds maxRunTime{std::chrono::minutes(10)};
  FaultOptions faults;
  // Source of each session; default: synthetic packets at 2 Mbit/s.
  SourceFactory source;
  SentLogOptions log;
};

class DvrSim {
 public:
  explicit DvrSim(DvrSimOptions options);
  ~DvrSim();  // Stop()
  DvrSim(const DvrSim&) = delete;
  DvrSim& operator=(const DvrSim&) = delete;

  // Binds every socket and starts the threads; false (with nothing running) when a socket
  // cannot be bound or the address is not loopback.
  bool Start();
  // Ends every session with MsgDisconnect and stops. Idempotent.
  void Stop();
  // Waits until the run has ended by itself (time bound, abrupt end) or `timeout` passes.
  bool WaitEnded(std::chrono::milliseconds timeout);

  uint16_t ChannelPort(int channel) const;
  uint16_t LocatePort() const;
  // The locate number of a channel, as a link sends it.
  std::string LocateNumber(int channel) const;

  // On demand, to the channel's current client (nothing without one).
  void SendNotice(int channel, const std::string& text);
  void SendError(int channel, const std::string& text);
  void SendDisconnect(int channel);

  // What the channels saw and did.
  bool SessionActive(int channel) const;
  int ReceivedCount(int channel, int32_t type) const;  // channel -1: the locating service
  std::vector<std::string> Commands(int channel) const;
  // The camera view of a channel (pan, tilt, zoom) as the codes moved it.
  void View(int channel, int* pan, int* tilt, int* zoom) const;
  const SentLog& Log() const { return *log_; }

 private:
  DvrSimOptions options_;
  std::unique_ptr<SentLog> log_;
  std::unique_ptr<RunContext> run_;
  std::vector<std::unique_ptr<SimChannel>> channels_;
  std::unique_ptr<LocateService> locate_;
};

// True for 127.0.0.0/8.
bool IsLoopback(const sockaddr_in& address);

}  // namespace dvrsim
