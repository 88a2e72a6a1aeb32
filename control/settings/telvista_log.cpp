/*
 * Writes a formatted event to the SysLogs folder under the live record's DataFolder.
 */
#include "control/settings/telvista_log.h"

#include <cstdarg>
#include <cstdio>

#include "common/event_log.h"
#include "control/settings/settings_records.h"

namespace telvista {

void LogEvent(const char* format, ...) {
  const GlobalConfig* config = LiveSettings();
  if (config == nullptr) return;
  char folder[win::MAX_PATH + 16];
  // The 16 spare bytes hold the suffix after a full-length DataFolder.
  std::snprintf(folder, sizeof folder, "%s\\SysLogs", config->DataFolder);
  va_list args;
  va_start(args, format);
  common::WriteEventV(folder, format, args);
  va_end(args);
}

}  // namespace telvista
