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

std::string WindowRecordingsPattern(int window) {
  return Format("%02d??????.mp4", window);
}

std::string WindowRecordingsPrefixPattern(int window) {
  return Format("%02d*.mp4", window);
}

}  // namespace common
