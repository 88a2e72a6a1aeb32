// The UDP datagrams between a window's link and a DVR server or the locating service.
// Layout in both directions: int32 Type, int32 Length (little-endian), then Data. Every
// request the link sends is exactly 56 bytes; received datagrams are read into at most 1460
// bytes. The codec is shared by the link, dvr-sim and the tests.
#pragma once

#include <netinet/in.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace telvista {

enum LinkMessageType : int32_t {
  MsgCommand = 1,     // link -> server: a 4-character camera code
  MsgHeader = 2,      // link -> server: header request; server -> link: a header fragment
  MsgStream = 3,      // server -> link: a piece of the media stream
  MsgNotice = 4,      // server -> link: a text for the event log
  MsgDisconnect = 5,  // both: the sender ends the connection
  MsgConnect = 6,     // link -> server: the password
  MsgHeartbeat = 7,   // link -> server: once a minute
  MsgError = 11,      // server -> link: a text; the connection ends
  MsgLocate = 22,     // link -> locating service: the number; answer: the server's address
  MsgProbe = 26,      // link -> located server, and its answer
};

constexpr size_t kDatagramHeadSize = 8;  // Type and Length
constexpr size_t kRequestSize = 56;
constexpr size_t kReceiveSize = 1460;
constexpr size_t kReceiveBatch = 16;  // datagrams the link takes with one receive call
constexpr size_t kMaxDataLength = kReceiveSize - kDatagramHeadSize;  // 1452
constexpr size_t kStreamHeaderSize = 1024;
constexpr size_t kSocketAddressSize = 16;  // IPv4 socket address in a MsgLocate answer

// A request as it goes on the wire. Fields the link leaves unset are zero.
using LinkDatagram = std::array<uint8_t, kRequestSize>;

// MsgHeader, MsgDisconnect, MsgHeartbeat and MsgProbe requests: Type only.
LinkDatagram BuildRequest(LinkMessageType type);
// MsgCommand: Length 5, the first 5 bytes of the code (its four characters and the NUL).
LinkDatagram BuildCommand(const char* code);
// MsgConnect: the password with its NUL, at most 12 bytes; Length unset.
LinkDatagram BuildConnect(const char* password);
// MsgLocate: the text "%.4d%d" of secuRand and secuId with its NUL; Length unset.
LinkDatagram BuildLocate(int32_t secuRand, int32_t secuId);

// Any datagram with a payload, as a peer (dvr-sim) sends it: Type, Length, then `size` bytes
// of data. Returns the datagram's size; `out` holds at least 8 + size bytes.
size_t BuildDatagram(LinkMessageType type, int32_t length, const void* data, size_t size,
                     uint8_t* out);

// A received datagram, pointing into the receive buffer.
struct ReceivedDatagram {
  int32_t type = 0;
  int32_t length = 0;
  const uint8_t* data = nullptr;
  size_t dataBytes = 0;  // bytes received after Type and Length
};

// False for a datagram the link discards: fewer than 8 bytes, or a Length that is negative
// or larger than the bytes received after the first 8.
bool ParseDatagram(const uint8_t* bytes, size_t received, ReceivedDatagram* out);

// The text of a MsgNotice or MsgError: Data up to its NUL or the end of the received bytes.
std::string_view DatagramText(const ReceivedDatagram& datagram);

// The 16-byte socket address of a MsgLocate answer: bytes 0-1 family (little-endian), 2-3
// port and 4-7 address in network order, 8-15 zero. Missing bytes read as zero.
sockaddr_in ParseSocketAddress(const uint8_t* data, size_t size);
void WriteSocketAddress(const sockaddr_in& address, uint8_t out[kSocketAddressSize]);

// Little-endian 32-bit integers on the wire.
int32_t ReadInt32(const uint8_t* p);
void WriteInt32(uint8_t* p, int32_t value);

}  // namespace telvista
