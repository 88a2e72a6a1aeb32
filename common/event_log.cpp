#include "common/event_log.h"

#include <cstdio>
#include <mutex>

#include "platform/clock.h"
#include "platform/files.h"

namespace common {
namespace {

std::mutex g_writeMutex;

// Length of `s` cut to at most `max` bytes without splitting a GBK double-byte character
// (a lead byte left alone at the end, as vsnprintf's cut may leave one, is dropped).
size_t CutGbk(std::string_view s, size_t max) {
  if (max > s.size()) max = s.size();
  size_t i = 0;
  while (i < max) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t width = (c >= 0x81 && c <= 0xFE) ? 2 : 1;
    if (i + width > max) break;
    i += width;
  }
  return i;
}

}  // namespace

std::string FormatLogLine(int hour, int minute, int second, std::string_view message) {
  message = message.substr(0, CutGbk(message, kLogMessageBuffer - 1));
  char stamp[16];
  std::snprintf(stamp, sizeof stamp, "%.2d:%.2d:%.2d ", hour, minute, second);
  std::string line = stamp;
  // Control characters (a CR or LF in a server's text would forge a line of its own) become
  // '?', so every event stays on its one line. GBK trail bytes are never below 0x40.
  for (char c : message) {
    const unsigned char b = static_cast<unsigned char>(c);
    line.push_back(b < 0x20 || b == 0x7F ? '?' : c);
  }
  line.append("\r\n");
  return line;
}

void WriteEventV(std::string_view folder, const char* format, va_list args) {
  std::string dir(folder);
  if (win::GetFileAttributesA(dir) != win::FILE_ATTRIBUTE_DIRECTORY) win::CreateDirectoryA(dir);

  win::SYSTEMTIME now{};
  win::GetLocalTime(&now);
  char name[32];
  std::snprintf(name, sizeof name, "\\%.4d%.2d%.2d.log", now.wYear, now.wMonth, now.wDay);

  char message[kLogMessageBuffer];
  std::vsnprintf(message, sizeof message, format, args);
  std::string line = FormatLogLine(now.wHour, now.wMinute, now.wSecond, message);

  std::lock_guard lock(g_writeMutex);
  win::AppendToFile(dir + name, line);
}

void WriteEvent(std::string_view folder, const char* format, ...) {
  va_list args;
  va_start(args, format);
  WriteEventV(folder, format, args);
  va_end(args);
}

}  // namespace common
