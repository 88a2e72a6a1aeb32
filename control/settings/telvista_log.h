// Telvista's event log: DataFolder\SysLogs\YYYYMMDD.log of the live settings record.
#pragma once

namespace telvista {

// printf-style; written from the UI thread and from every link worker. Without a live
// settings record the event is dropped.
void LogEvent(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace telvista
