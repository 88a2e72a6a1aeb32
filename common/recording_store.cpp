/*
 * Builds the recording store's Windows paths by printf-style formatting into a fixed buffer, and
 * checks folder and file names digit by digit. The name checkers accept exactly the shape that
 * RecordingFile produces, so code that deletes by name touches nothing else.
 */
#include "common/recording_store.h"

#include <cstdio>

namespace common {

namespace {
template <typename... Args>
std::string Format(const char* format, Args... args) {
  char buf[win::MAX_PATH + 32];
  std::snprintf(buf, sizeof buf, format, args...);
  return buf;
}
}  // namespace

std::string StoreRoot(char drive) {
  return Format("%c:\\NexrecFile", drive);
}

std::string DateFolder(char drive, const win::SYSTEMTIME& start) {
  return Format("%c:\\NexrecFile\\%04d%02d%02d", drive, start.wYear, start.wMonth, start.wDay);
}

std::string RecordingFile(std::string_view dateFolder, int window, const win::SYSTEMTIME& start) {
  std::string folder(dateFolder);
  return Format("%s\\%02d%02d%02d%02d.Mp4", folder.c_str(), window, start.wHour, start.wMinute,
                start.wSecond);
}

std::string SnapshotFolder(char drive) {
  return Format("%c:\\NexrecFile\\CapFile\\", drive);
}

namespace {
// The number of `n` decimal digits at `s`, or -1 when they are not all digits.
int Digits(std::string_view s, size_t at, size_t n) {
  // Builds the value left to right. Eight digits reach at most 99999999, which fits in an int, so
  // -1 can only mean a non-digit or a read past the end.
  int value = 0;
  for (size_t i = at; i < at + n; ++i) {
    if (i >= s.size() || s[i] < '0' || s[i] > '9') return -1;
    value = value * 10 + (s[i] - '0');
  }
  return value;
}
}  // namespace

bool IsDateFolderName(std::string_view name) {
  if (name.size() != 8 || Digits(name, 0, 8) < 0) return false;
  const int month = Digits(name, 4, 2), day = Digits(name, 6, 2);
  return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

bool IsRecordingFileName(std::string_view name) {
  // The first eight characters must all be digits before the four two-digit fields are read. For
  // example, "03142530.Mp4" gives window 3, hour 14, minute 25 and second 30.
  if (name.size() != 12 || Digits(name, 0, 8) < 0) return false;
  const int window = Digits(name, 0, 2), hour = Digits(name, 2, 2), minute = Digits(name, 4, 2),
            second = Digits(name, 6, 2);
  if (window < 1 || window > 16 || hour > 23 || minute > 59 || second > 59) return false;
  const char* ext = ".mp4";
  // Compares the extension after lowering ASCII capitals, so ".Mp4", ".MP4" and ".mp4" all pass.
  for (size_t i = 0; i < 4; ++i) {
    char c = name[8 + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != ext[i]) return false;
  }
  return true;
}

std::string WindowRecordingsPattern(int window) {
  return Format("%02d??????.mp4", window);
}

std::string WindowRecordingsPrefixPattern(int window) {
  return Format("%02d*.mp4", window);
}

}  // namespace common
