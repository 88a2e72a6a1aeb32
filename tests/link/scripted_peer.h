// A hand-driven peer on a loopback UDP socket, for the cases a well-behaved server never
// produces: malformed datagrams, fragments of any size, probes and locate answers on cue.
#pragma once

#include <netinet/in.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "control/link/link_datagram.h"

namespace link_test {

class ScriptedPeer {
 public:
  // On a free port of 127.0.0.1, or of another loopback address (127.0.0.2 stands for a
  // stranger on the network).
  explicit ScriptedPeer(const char* address = "127.0.0.1");
  ~ScriptedPeer();
  uint16_t Port() const { return port_; }
  sockaddr_in Address() const;

  // The next datagram (its bytes), or "" when none arrives in time. Remembers the sender as
  // the link to answer.
  std::string Receive(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // The next datagram of `type`, skipping others; false when none arrives in time.
  bool ReceiveType(int32_t type, std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Where Send goes without having heard the link first.
  void Aim(const sockaddr_in& link) { link_ = link; }
  // Raw bytes to the link.
  void Send(const std::string& bytes);
  // Type, Length and data to the link.
  void Send(int32_t type, int32_t length, const std::string& data);
  // Raw bytes to a port of 127.0.0.1 (the peer acting as a client).
  void SendTo(uint16_t port, const std::string& bytes);

 private:
  int fd_ = -1;
  in_addr address_{};
  uint16_t port_ = 0;
  sockaddr_in link_{};
};

}  // namespace link_test
