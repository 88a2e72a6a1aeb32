/*
 * Converts GUIDs to and from their hex text and defines the layer's interface ids. GuidFromString
 * checks the length first, then reads each hex group with ReadHex and demands a hyphen between
 * groups, so any wrong digit or separator yields nullopt. GuidToString prints the same layout in
 * upper case with braces, so a printed GUID parses back equal.
 */
#include "platform/component.h"

#include <cstdio>

namespace platform {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads `digits` hex digits at s[pos], moving pos on.
std::optional<uint32_t> ReadHex(std::string_view s, size_t& pos, int digits) {
  uint32_t v = 0;
  for (int i = 0; i < digits; ++i, ++pos) {
    int d = pos < s.size() ? HexDigit(s[pos]) : -1;
    if (d < 0) return std::nullopt;
    // Each digit shifts the value four bits left; "1a" gives 0x1A.
    v = v << 4 | static_cast<uint32_t>(d);
  }
  return v;
}

constexpr Guid MakeGuid(uint32_t a, uint16_t b, uint16_t c, uint64_t d) {
  Guid g{a, b, c, {}};
  // The bytes of d go from most to least significant into data4[0] through data4[7].
  for (int i = 0; i < 8; ++i) g.data4[i] = static_cast<uint8_t>(d >> (56 - 8 * i));
  return g;
}

}  // namespace

const Guid IID_Unknown = MakeGuid(0x3CFE292D, 0x6BBC, 0x48E6, 0x8670B7A89EEF72B6);
const Guid IID_ClassFactory = MakeGuid(0x6BA5DDF6, 0x7CEA, 0x43E3, 0xAD8207BFE22E3D39);
const Guid IID_Dispatch = MakeGuid(0x4BFEF393, 0xCAC8, 0x4D52, 0x9E53F3C1A4E2A7AA);
const Guid IID_EmbeddedControl = MakeGuid(0x6598A157, 0x1947, 0x4845, 0x8AFA8572A7B20D47);
const Guid IID_PropertyPage = MakeGuid(0x0342D0B3, 0x8C00, 0x489C, 0x8B65D1262AB17323);

std::string GuidToString(const Guid& g) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.data1,
                g.data2, g.data3, g.data4[0], g.data4[1], g.data4[2], g.data4[3], g.data4[4],
                g.data4[5], g.data4[6], g.data4[7]);
  return buf;
}

std::optional<Guid> GuidFromString(std::string_view s) {
  bool braces = !s.empty() && s.front() == '{';
  if (braces) {
    // A leading brace requires a closing one; the pair is stripped before the 36-character check.
    if (s.back() != '}') return std::nullopt;
    s = s.substr(1, s.size() - 2);
  }
  if (s.size() != 36) return std::nullopt;
  size_t pos = 0;
  // dash consumes one character and succeeds only when that character is a hyphen.
  auto dash = [&] { return pos < s.size() && s[pos++] == '-'; };
  Guid g;
  auto a = ReadHex(s, pos, 8);
  if (!a || !dash()) return std::nullopt;
  auto b = ReadHex(s, pos, 4);
  if (!b || !dash()) return std::nullopt;
  auto c = ReadHex(s, pos, 4);
  if (!c || !dash()) return std::nullopt;
  g.data1 = *a;
  g.data2 = static_cast<uint16_t>(*b);
  g.data3 = static_cast<uint16_t>(*c);
  for (int i = 0; i < 8; ++i) {
    // The fourth group holds data4[0] and data4[1], so a hyphen is needed before data4[2].
    if (i == 2 && !dash()) return std::nullopt;
    auto byte = ReadHex(s, pos, 2);
    if (!byte) return std::nullopt;
    g.data4[i] = static_cast<uint8_t>(*byte);
  }
  return g;
}

}  // namespace platform
