// One simulated DVR server: its socket, its thread and at most one client session.
#pragma once

#include <netinet/in.h>

#include <array>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tools/dvr_sim/camera_view.h"
#include "tools/dvr_sim/dvr_sim.h"

namespace dvrsim {

using Clock = std::chrono::steady_clock;

// What all parts of one run share.
struct RunContext {
  const DvrSimOptions& options;
  SentLog& log;
  Clock::time_point start;
  std::atomic<bool> stop{false};
};

// Sends one datagram from `fd`, to loopback only, and logs it under `channel`.
void SendLogged(RunContext& run, int channel, int fd, const sockaddr_in& to, const uint8_t* data,
                size_t size);

class SimChannel {
 public:
  SimChannel(int index, RunContext& run);
  ~SimChannel();
  bool Bind(const sockaddr_in& local);
  void Start();
  // Ends the session with MsgDisconnect and joins the thread.
  void Stop();
  bool Finished() const { return finished_.load(); }

  sockaddr_in Address() const { return address_; }
  uint16_t Port() const;

  void SendNotice(const std::string& text);
  void SendError(const std::string& text);
  void SendDisconnect();
  bool SessionActive() const;
  int ReceivedCount(int32_t type) const;
  std::vector<std::string> Commands() const;
  void View(int* pan, int* tilt, int* zoom) const;

 private:
  struct Session {
    sockaddr_in peer{};
    Clock::time_point started, lastHeard, viewMoved;
    std::unique_ptr<StreamSource> source;
    std::array<uint8_t, 1024> header{};
    // The next batch of packets as a ready MsgStream datagram, and when it is due.
    std::array<uint8_t, 8 + kPacketsPerDatagram * kTsPacketSize> next{};
    size_t nextSize = 0;
    Clock::time_point nextDue;
    std::vector<uint8_t> held;  // a datagram held back for reordering
    bool silent = false;
  };

  void Run();
  void Receive();
  void OnDatagram(const uint8_t* data, size_t size, const sockaddr_in& from);
  void OnConnect(const std::string& password, const sockaddr_in& from);
  void OnCommand(const std::string& code);
  void Tick(Clock::time_point now, Clock::time_point* wake);
  void PumpStream(Clock::time_point now);
  void FetchNext();
  void SendHeaderLocked();
  void SendTextLocked(int32_t type, const std::string& text);  // to the session's client
  void SendTextTo(const sockaddr_in& to, int32_t type, const std::string& text);
  void EndSessionLocked(bool sendDisconnect, const char* why);
  void SendLocked(const sockaddr_in& to, const uint8_t* data, size_t size);
  void Event(const std::string& line);
  bool Chance(double rate);

  const int index_;
  RunContext& run_;
  int fd_ = -1;
  sockaddr_in address_{};
  std::thread thread_;
  std::atomic<bool> finished_{false};

  mutable std::mutex mutex_;  // session, counters, commands, view
  std::unique_ptr<Session> session_;
  std::map<int32_t, int> received_;
  std::vector<std::string> commands_;
  CameraView view_;
  std::mt19937 random_;
};

}  // namespace dvrsim
