// Numbers typed into a dialog's edit fields, read as the original platform read a dialog item
// as a signed integer: leading blanks skipped, an optional minus sign, decimal digits to the
// end of the text. Anything else (letters, an empty text, a value beyond 32 bits) reads as 0;
// no message is shown.
#pragma once

#include <cstdint>
#include <string_view>

namespace telvista {

inline int32_t ParseDialogInt(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = i < text.size() && text[i] == '-';
  if (negative) ++i;
  if (i == text.size()) return 0;
  int64_t value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return 0;
    value = value * 10 + (text[i] - '0');
    if (value > int64_t{INT32_MAX} + 1) return 0;
  }
  if (negative) value = -value;
  if (value > INT32_MAX) return 0;
  return static_cast<int32_t>(value);
}

}  // namespace telvista
