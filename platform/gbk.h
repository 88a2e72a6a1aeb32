// Conversion between GBK (code page 936) bytes, which the system keeps in files and on the
// wire, and UTF-8, which host file names and Qt use.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Bytes that cannot be converted become '?' so that a name or text is never lost entirely.
std::string GbkToUtf8(std::string_view gbk);
std::string Utf8ToGbk(std::string_view utf8);

}  // namespace platform
