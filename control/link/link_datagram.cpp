/*
 * Builds and reads the link's datagrams. Each one starts with a 4-byte type, followed by a 4-byte
 * length at offset 4, and its data begins at kDatagramHeadSize. Integers are little-endian
 * whatever the host's order. Builders start from a zeroed LinkDatagram, so unwritten bytes stay
 * zero. Parsing checks the length field against the bytes actually received.
 */
#include "control/link/link_datagram.h"

#include <cstdio>
#include <cstring>

namespace telvista {

int32_t ReadInt32(const uint8_t* p) {
  // Assembled byte by byte, so the host's order does not matter: the bytes 01 02 00 00 give 513.
  uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  return static_cast<int32_t>(v);
}

void WriteInt32(uint8_t* p, int32_t value) {
  uint32_t v = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

LinkDatagram BuildRequest(LinkMessageType type) {
  LinkDatagram d{};
  WriteInt32(d.data(), type);
  return d;
}

LinkDatagram BuildCommand(const char* code) {
  LinkDatagram d = BuildRequest(MsgCommand);
  // The length field says 5: the four-character code plus its NUL.
  WriteInt32(d.data() + 4, 5);
  // The code's four characters and its NUL; a shorter code stops at its NUL.
  std::memcpy(d.data() + kDatagramHeadSize, code, strnlen(code, 5));
  return d;
}

LinkDatagram BuildConnect(const char* password) {
  LinkDatagram d = BuildRequest(MsgConnect);
  std::memcpy(d.data() + kDatagramHeadSize, password, strnlen(password, 12));
  return d;
}

LinkDatagram BuildLocate(int32_t secuRand, int32_t secuId) {
  LinkDatagram d = BuildRequest(MsgLocate);
  char text[kRequestSize - kDatagramHeadSize];
  // %.4d pads to at least four digits, so secuRand 7 and secuId 42 give "000742".
  int n = std::snprintf(text, sizeof text, "%.4d%d", secuRand, secuId);
  std::memcpy(d.data() + kDatagramHeadSize, text, static_cast<size_t>(n) + 1);
  return d;
}

size_t BuildDatagram(LinkMessageType type, int32_t length, const void* data, size_t size,
                     uint8_t* out) {
  WriteInt32(out, type);
  WriteInt32(out + 4, length);
  // With size 0 nothing is copied, and only the head is counted in the result.
  if (size > 0) std::memcpy(out + kDatagramHeadSize, data, size);
  return kDatagramHeadSize + size;
}

bool ParseDatagram(const uint8_t* bytes, size_t received, ReceivedDatagram* out) {
  if (received < kDatagramHeadSize) return false;
  out->type = ReadInt32(bytes);
  out->length = ReadInt32(bytes + 4);
  out->data = bytes + kDatagramHeadSize;
  out->dataBytes = received - kDatagramHeadSize;
  // The fields are set even when this returns false. The type is not checked. A negative length,
  // or one larger than the received data (13 with 12 data bytes), fails.
  return out->length >= 0 && static_cast<size_t>(out->length) <= out->dataBytes;
}

std::string_view DatagramText(const ReceivedDatagram& datagram) {
  const char* text = reinterpret_cast<const char*>(datagram.data);
  // Stops at the first NUL or at the received end, so unterminated text is never read past.
  return std::string_view(text, strnlen(text, datagram.dataBytes));
}

sockaddr_in ParseSocketAddress(const uint8_t* data, size_t size) {
  uint8_t raw[kSocketAddressSize] = {};
  // Input shorter than a socket address is padded with zeros.
  std::memcpy(raw, data, size < sizeof raw ? size : sizeof raw);
  sockaddr_in a{};
  a.sin_family = static_cast<sa_family_t>(raw[0] | raw[1] << 8);
  std::memcpy(&a.sin_port, raw + 2, 2);
  // The family is read little-endian, but the port and address keep network byte order as
  // received.
  std::memcpy(&a.sin_addr.s_addr, raw + 4, 4);
  return a;
}

void WriteSocketAddress(const sockaddr_in& address, uint8_t out[kSocketAddressSize]) {
  std::memset(out, 0, kSocketAddressSize);
  out[0] = static_cast<uint8_t>(address.sin_family & 0xFF);
  out[1] = static_cast<uint8_t>(address.sin_family >> 8);
  std::memcpy(out + 2, &address.sin_port, 2);
  std::memcpy(out + 4, &address.sin_addr.s_addr, 4);
}

}  // namespace telvista
