// Copying a GBK text into a fixed character field of the settings records.
#pragma once

#include <cstddef>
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

}  // namespace telvista
