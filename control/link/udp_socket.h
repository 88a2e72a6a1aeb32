// Thin helpers over BSD datagram sockets, shared by the link and dvr-sim. Send results are
// returned but the link never examines them.
#pragma once

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>

namespace telvista {

// A datagram socket bound to `address`:`port` (host order; INADDR_ANY and 0 let the system
// choose), close-on-exec; -1 on failure (nothing left open).
int OpenUdpSocket(uint32_t address, uint16_t port);
void CloseUdpSocket(int fd);

bool SendDatagramTo(int fd, const sockaddr_in& to, const void* data, size_t size);

// Waits until a datagram can be read: 1 readable, 0 timed out, -1 anything else (such as an
// interrupted wait).
int WaitReadable(int fd, int timeoutMs);

// The first IPv4 address of a host name or dotted text; thread-safe.
bool ResolveIPv4(const char* host, in_addr* out);

// "a.b.c.d" of an address (at least 16 bytes in `out`).
const char* FormatIPv4(in_addr address, char* out);

sockaddr_in MakeAddress(const char* dotted, uint16_t port);

// The local port a socket is bound to (host order), 0 when unknown.
uint16_t LocalPort(int fd);

}  // namespace telvista
