/*
 * Tests the fixed 56-byte requests built by BuildCommand, BuildRequest, BuildConnect and
 * BuildLocate, the checks ParseDatagram makes against the count of bytes received, where
 * DatagramText ends a text, and round trips of a socket address and a peer datagram. Expected
 * bytes are built independently of the code under test, with Type at offset 0, Length at offset 4
 * and data from offset 8.
 */
#include "control/link/link_datagram.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using namespace telvista;

// Copies the whole datagram into a string, so a failing EXPECT_EQ prints both byte runs.
std::string Bytes(const LinkDatagram& d) {
  return std::string(d.begin(), d.end());
}

// 56 bytes: Type and Length little-endian, then the given data, zero-filled.
std::string Expected(int32_t type, int32_t length, const std::string& data) {
  // Starts zero-filled, so the replace below overwrites only the data bytes and every unused byte
  // stays zero.
  std::string out(56, '\0');
  for (int i = 0; i < 4; ++i) {
    // The shift by 8 * i takes byte i, lowest first: type 26 gives 0x1A, 0, 0, 0. The cast to
    // uint32_t keeps the shift defined for a negative value.
    out[i] = static_cast<char>(static_cast<uint32_t>(type) >> (8 * i));
    out[4 + i] = static_cast<char>(static_cast<uint32_t>(length) >> (8 * i));
  }
  out.replace(8, data.size(), data);
  return out;
}

// The locate cases fix the text layout: the first number is zero-padded to four digits with any
// minus sign ahead of the padding, and the second follows unpadded. For example, 7 and 12 give
// "000712", -5 and 3 give "-00053", and 123456 is not cut.
TEST(LinkDatagram, RequestsAreFiftySixBytesLaidOutByteForByte) {
  struct Case {
    const char* what;
    LinkDatagram built;
    std::string expected;
  } cases[] = {
      {"command", BuildCommand("0301"), Expected(1, 5, std::string("0301\0", 5))},
      {"header request", BuildRequest(MsgHeader), Expected(2, 0, "")},
      {"disconnect", BuildRequest(MsgDisconnect), Expected(5, 0, "")},
      {"heartbeat", BuildRequest(MsgHeartbeat), Expected(7, 0, "")},
      {"probe", BuildRequest(MsgProbe), Expected(26, 0, "")},
      {"connect", BuildConnect("pass"), Expected(6, 0, std::string("pass\0", 5))},
      // The longest password the settings hold: 11 characters and the NUL.
      {"connect 11", BuildConnect("abcdefghijk"), Expected(6, 0, std::string("abcdefghijk\0", 12))},
      // Never more than 12 bytes, even from a field without its NUL.
      {"connect cut", BuildConnect("abcdefghijklmnop"), Expected(6, 0, "abcdefghijkl")},
      {"locate padded", BuildLocate(7, 12), Expected(22, 0, std::string("000712\0", 7))},
      {"locate wide", BuildLocate(123456, 0), Expected(22, 0, std::string("1234560\0", 8))},
      {"locate negative", BuildLocate(-5, 3), Expected(22, 0, std::string("-00053\0", 7))},
      {"locate negative id", BuildLocate(1234, -1), Expected(22, 0, std::string("1234-1\0", 7))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every kind of request is 56 bytes, including a connect whose password was cut to 12 bytes.
    EXPECT_EQ(c.built.size(), 56u);
    EXPECT_EQ(Bytes(c.built), c.expected);
  }
  // Type 1, Length 5, the code's four characters and a NUL at offsets 8-12.
  LinkDatagram command = BuildCommand("0501");
  // Reads through data() rather than begin() and end(), so the raw byte pointer is checked too.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(command.data()), 13),
            std::string("\x01\0\0\0\x05\0\0\0"
                        "0501\0",
                        13));
}

// A datagram is kept only when at least 8 bytes arrived and 0 <= Length <= received - 8. Length 93
// with 100 received leaves 92 data bytes and is refused; 1452 with 1460 fits exactly.
TEST(LinkDatagram, ReceivedDatagramsAreCheckedAgainstTheBytesReceived) {
  // One zeroed buffer serves every case; each case rewrites only its first 8 bytes.
  uint8_t buffer[kReceiveSize] = {};
  struct Case {
    const char* what;
    int32_t type, length;
    size_t received;
    bool kept;
  } cases[] = {
      {"stream", MsgStream, 1316, 1324, true},
      {"empty", MsgDisconnect, 0, 8, true},
      {"length to the last byte", MsgStream, 1452, 1460, true},
      {"56-byte request", MsgProbe, 0, 56, true},
      {"fewer than 8 bytes", MsgStream, 0, 7, false},
      {"nothing", 0, 0, 0, false},
      {"negative length", MsgStream, -1, 100, false},
      {"length past the bytes received", MsgHeader, 93, 100, false},
      {"huge length", MsgStream, 0x7FFFFFFF, 1460, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteInt32(buffer, c.type);
    WriteInt32(buffer + 4, c.length);
    ReceivedDatagram d;
    ASSERT_EQ(ParseDatagram(buffer, c.received, &d), c.kept);
    if (!c.kept) continue;
    EXPECT_EQ(d.type, c.type);
    EXPECT_EQ(d.length, c.length);
    // The data pointer points into the caller's buffer at offset 8, so the buffer must outlive the
    // ReceivedDatagram.
    EXPECT_EQ(d.data, buffer + 8);
    // dataBytes counts every byte after the header, not Length: the 56-byte probe has Length 0 but
    // 48 data bytes.
    EXPECT_EQ(d.dataBytes, c.received - 8);
  }
}

TEST(LinkDatagram, TextsEndAtTheirNulOrAtTheEndOfTheBytesReceived) {
  uint8_t buffer[64];
  // Type 4 with Length 10 covers all of "hello\0junk", so only the NUL can end the text at five
  // characters.
  std::string notice = std::string("\x04\0\0\0\x0A\0\0\0", 8) + std::string("hello\0junk", 10);
  std::memcpy(buffer, notice.data(), notice.size());
  ReceivedDatagram d;
  ASSERT_TRUE(ParseDatagram(buffer, notice.size(), &d));
  EXPECT_EQ(DatagramText(d), "hello");
  // No NUL: the text runs to the last byte received and no further.
  std::memcpy(buffer + 8, "abcdefgh", 8);
  // Only 13 bytes count as received, although the buffer still holds "fgh" after them.
  WriteInt32(buffer + 4, 5);
  ASSERT_TRUE(ParseDatagram(buffer, 8 + 5, &d));
  EXPECT_EQ(DatagramText(d), "abcde");
}

TEST(LinkDatagram, SocketAddressUsesThePlatformLayout) {
  // Family 2 little-endian, port 9100 big-endian, 127.0.0.1 in network order, 8 zero bytes.
  const uint8_t wire[16] = {2, 0, 0x23, 0x8C, 127, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0};
  sockaddr_in a = ParseSocketAddress(wire, sizeof wire);
  EXPECT_EQ(a.sin_family, AF_INET);
  EXPECT_EQ(ntohs(a.sin_port), 9100);
  EXPECT_EQ(ntohl(a.sin_addr.s_addr), 0x7F000001u);
  uint8_t back[16];
  WriteSocketAddress(a, back);
  // Writing the parsed address back reproduces all 16 wire bytes, including the zero padding.
  EXPECT_EQ(0, std::memcmp(back, wire, 16));
  // A short answer leaves the missing bytes zero.
  sockaddr_in partial = ParseSocketAddress(wire, 4);
  // Four bytes hold only the family and the port, so the address is left zero.
  EXPECT_EQ(ntohs(partial.sin_port), 9100);
  EXPECT_EQ(partial.sin_addr.s_addr, 0u);
}

TEST(LinkDatagram, PeerDatagramsCarryTypeLengthAndData) {
  uint8_t out[8 + 512];
  uint8_t fragment[512];
  for (int i = 0; i < 512; ++i) fragment[i] = static_cast<uint8_t>(i);
  // The 8-byte header plus 512 data bytes gives 520. The fragment counts 0 to 255 twice, so memcmp
  // catches a shifted copy.
  ASSERT_EQ(BuildDatagram(MsgHeader, 512, fragment, 512, out), 520u);
  ReceivedDatagram d;
  ASSERT_TRUE(ParseDatagram(out, 520, &d));
  EXPECT_EQ(d.type, MsgHeader);
  EXPECT_EQ(d.length, 512);
  EXPECT_EQ(0, std::memcmp(d.data, fragment, 512));
}

}  // namespace
