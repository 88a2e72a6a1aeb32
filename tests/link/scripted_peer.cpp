/*
 * A loopback UDP endpoint driven by hand from tests. The constructor binds a kernel-chosen port.
 * Receive records the last sender as the target, so Send replies to whoever spoke last; Aim sets
 * that target without waiting to hear first. Send(type, length, data) frames a datagram with an
 * 8-byte head.
 */
#include "tests/link/scripted_peer.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <stdexcept>
#include <string>

#include "control/link/udp_socket.h"

namespace link_test {

ScriptedPeer::ScriptedPeer(const char* address) {
  // Port 0 here is used only to parse the address text into sin_addr.
  address_ = telvista::MakeAddress(address, 0).sin_addr;
  // Binding port 0 lets the kernel pick a free port, which LocalPort reads back.
  fd_ = telvista::OpenUdpSocket(ntohl(address_.s_addr), 0);
  if (fd_ < 0) throw std::runtime_error(std::string("no socket on ") + address);
  port_ = telvista::LocalPort(fd_);
}

ScriptedPeer::~ScriptedPeer() {
  telvista::CloseUdpSocket(fd_);
}

sockaddr_in ScriptedPeer::Address() const {
  sockaddr_in a = telvista::MakeAddress("127.0.0.1", port_);
  a.sin_addr = address_;
  return a;
}

std::string ScriptedPeer::Receive(std::chrono::milliseconds timeout) {
  if (telvista::WaitReadable(fd_, static_cast<int>(timeout.count())) != 1) return {};
  char buffer[2048];
  sockaddr_in from{};
  socklen_t size = sizeof from;
  // A UDP datagram longer than the 2048-byte buffer is cut short.
  ssize_t n = recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &size);
  if (n < 0) return {};
  link_ = from;
  return std::string(buffer, static_cast<size_t>(n));
}

bool ScriptedPeer::ReceiveType(int32_t type, std::chrono::milliseconds timeout) {
  auto until = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // The time left is recomputed on each pass, so skipped datagrams eat into one overall
    // deadline.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    std::string d = Receive(left);
    // Datagrams shorter than the 4-byte type field are skipped, like datagrams of other types.
    if (d.size() >= 4 && telvista::ReadInt32(reinterpret_cast<const uint8_t*>(d.data())) == type)
      return true;
  }
}

void ScriptedPeer::Send(const std::string& bytes) {
  telvista::SendDatagramTo(fd_, link_, bytes.data(), bytes.size());
}

void ScriptedPeer::SendTo(uint16_t port, const std::string& bytes) {
  telvista::SendDatagramTo(fd_, telvista::MakeAddress("127.0.0.1", port), bytes.data(),
                           bytes.size());
}

void ScriptedPeer::Send(int32_t type, int32_t length, const std::string& data) {
  // The declared length is passed apart from the data, so a test can send a length field that
  // disagrees with the payload.
  std::string bytes(8 + data.size(), '\0');
  auto* p = reinterpret_cast<uint8_t*>(bytes.data());
  telvista::BuildDatagram(static_cast<telvista::LinkMessageType>(type), length, data.data(),
                          data.size(), p);
  Send(bytes);
}

}  // namespace link_test
