#include "tkl_player/ffmpeg_log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

extern "C" {
#include <libavutil/log.h>
}

namespace tkl {

namespace {

std::atomic<uint64_t> gErrors{0}, gWarnings{0}, gOther{0};

bool DebugWanted() {
  const char* v = std::getenv("TELVISTA_DEBUG");
  return v != nullptr && std::strcmp(v, "1") == 0;
}

void OnFfmpegMessage(void* avcl, int level, const char* format, va_list args) {
  if (level > av_log_get_level()) return;
  if (level <= AV_LOG_ERROR)
    gErrors.fetch_add(1, std::memory_order_relaxed);
  else if (level <= AV_LOG_WARNING)
    gWarnings.fetch_add(1, std::memory_order_relaxed);
  else
    gOther.fetch_add(1, std::memory_order_relaxed);
  if (!DebugWanted()) return;
  char line[1024];
  int prefix = 1;  // a line of its own gets the "[h264 @ 0x...]" prefix
  av_log_format_line2(avcl, level, format, args, line, sizeof line, &prefix);
  std::fputs(line, stderr);
}

}  // namespace

void RouteFfmpegLog() {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_callback(&OnFfmpegMessage); });
}

namespace {
// From the moment the library is loaded: FFmpeg's messages from anything in the process (a
// camera's connection test before any window has a player) go to the handler too.
const bool gRoutedAtLoad = (RouteFfmpegLog(), true);
}  // namespace

FfmpegLogCounts FfmpegLogCount() {
  return {gErrors.load(std::memory_order_relaxed), gWarnings.load(std::memory_order_relaxed),
          gOther.load(std::memory_order_relaxed)};
}

}  // namespace tkl
