// dvr-sim's locating service: answers MsgLocate for a known number with the 16-byte socket
// address of that channel's server; an unknown number gets no answer.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "tools/dvr_sim/sim_channel.h"

namespace dvrsim {

class LocateService {
 public:
  // numbers: locate text -> (channel, server address)
  LocateService(RunContext& run, std::map<std::string, std::pair<int, sockaddr_in>> numbers);
  ~LocateService();
  bool Bind(const sockaddr_in& local);
  void Start();
  void Stop();
  bool Finished() const { return finished_.load(); }
  uint16_t Port() const { return port_; }
  int ReceivedCount(int32_t type) const;

 private:
  void Run();
  void OnDatagram(const uint8_t* data, size_t size, const sockaddr_in& from);

  RunContext& run_;
  std::map<std::string, std::pair<int, sockaddr_in>> numbers_;
  int fd_ = -1;
  uint16_t port_ = 0;
  std::thread thread_;
  std::atomic<bool> finished_{false};
  mutable std::mutex mutex_;
  std::map<int32_t, int> received_;
};

}  // namespace dvrsim
