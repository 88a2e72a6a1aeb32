/*
 * Wraps the IPv4 datagram socket calls the link and dvr-sim need: opening a bound socket, sending,
 * waiting for input with poll, resolving and formatting addresses, and reading the bound port.
 * Every function works only on the descriptor or values it is given and keeps no state of its own,
 * so the caller owns each descriptor and closes it with CloseUdpSocket.
 */
#include "control/link/udp_socket.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace telvista {

int OpenUdpSocket(uint32_t address, uint16_t port) {
  // SOCK_CLOEXEC keeps the descriptor out of any program started by exec.
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in local{};
  local.sin_family = AF_INET;
  // Address and port arrive in host order and are converted here, so INADDR_ANY and port 0 let the
  // system pick.
  local.sin_addr.s_addr = htonl(address);
  local.sin_port = htons(port);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

void CloseUdpSocket(int fd) {
  if (fd >= 0) ::close(fd);
}

bool SendDatagramTo(int fd, const sockaddr_in& to, const void* data, size_t size) {
  ssize_t n;
  // Retries only when a signal interrupts the call; MSG_NOSIGNAL keeps a failed send from raising
  // SIGPIPE, and a short or failed send returns false.
  do n = ::sendto(fd, data, size, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  while (n < 0 && errno == EINTR);
  return n == static_cast<ssize_t>(size);
}

int WaitReadable(int fd, int timeoutMs) {
  pollfd p{fd, POLLIN, 0};
  int r = ::poll(&p, 1, timeoutMs);
  if (r == 0) return 0;
  // Any positive poll result counts as readable, so error states on the descriptor also return 1.
  return r > 0 ? 1 : -1;
}

bool ResolveIPv4(const char* host, in_addr* out) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* list = nullptr;
  // Only the first address of the list is used.
  if (::getaddrinfo(host, nullptr, &hints, &list) != 0 || list == nullptr) return false;
  *out = reinterpret_cast<const sockaddr_in*>(list->ai_addr)->sin_addr;
  ::freeaddrinfo(list);
  return true;
}

const char* FormatIPv4(in_addr address, char* out) {
  const uint8_t* b = reinterpret_cast<const uint8_t*>(&address.s_addr);
  // s_addr is in network order, so its bytes in memory already run a, b, c, d.
  std::snprintf(out, 16, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
  return out;
}

sockaddr_in MakeAddress(const char* dotted, uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = ::inet_addr(dotted);
  return a;
}

uint16_t LocalPort(int fd) {
  sockaddr_in a{};
  socklen_t len = sizeof a;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) return 0;
  return ntohs(a.sin_port);
}

}  // namespace telvista
