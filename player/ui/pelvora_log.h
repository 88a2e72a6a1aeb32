// Pelvora's event log: SysLogs\YYYYMMDD.log relative to the process's current directory.
#pragma once

namespace pelvora {

// printf-style; called from the dialog's thread. Every failure is silent.
void LogEvent(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace pelvora
