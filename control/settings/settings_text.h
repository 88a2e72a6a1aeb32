// Copying a GBK text into a fixed character field of the settings records.
#pragma once

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace telvista {

// Copies a text into a field, cut to the field's capacity (N - 1 bytes and the terminator),
// never inside a GBK character.
template <size_t N>
void SetText(char (&field)[N], const char* text) {
  size_t len = std::strlen(text);
  size_t keep = 0;
  while (keep < len) {
    unsigned char c = static_cast<unsigned char>(text[keep]);
    size_t width = (c >= 0x81 && c <= 0xFE && keep + 1 < len) ? 2 : 1;
    if (keep + width > N - 1) break;
    keep += width;
  }
  std::memcpy(field, text, keep);
  field[keep] = '\0';
}

// The integer of an INI value as atoi reads it: leading white space, optional sign, digits up
// to the first other character, 0 without digits or without a value. Values beyond 32 bits
// saturate instead of being undefined.
inline int32_t IniInt(const char* value) {
  if (value == nullptr) return 0;
  errno = 0;
  long long v = std::strtoll(value, nullptr, 10);
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

}  // namespace telvista
