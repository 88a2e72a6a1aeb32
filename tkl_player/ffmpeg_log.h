// FFmpeg's own messages ("error while decoding MB ... concealing ...") go to the media
// library's handler instead of the terminal: counted, and silent unless TELVISTA_DEBUG=1 is set,
// when they are written to stderr as FFmpeg would write them. FFmpeg's log callback is one per
// process, so this takes over the messages of everything in the process that uses FFmpeg.
#pragma once

#include <cstdint>

namespace tkl {

// Installs the handler; the first call does it, later calls nothing. Thread-safe.
void RouteFfmpegLog();

// Messages FFmpeg has handed to the handler at or above its current log level, since start.
struct FfmpegLogCounts {
  uint64_t errors = 0;    // AV_LOG_ERROR and worse
  uint64_t warnings = 0;  // AV_LOG_WARNING
  uint64_t other = 0;     // information and below
};
FfmpegLogCounts FfmpegLogCount();

}  // namespace tkl
