/*
 * Passes printf-style arguments on to the common event writer under the SysLogs name.
 */
#include "player/ui/pelvora_log.h"

#include <cstdarg>

#include "common/event_log.h"

namespace pelvora {

void LogEvent(const char* format, ...) {
  va_list args;
  va_start(args, format);
  common::WriteEventV("SysLogs", format, args);
  va_end(args);
}

}  // namespace pelvora
