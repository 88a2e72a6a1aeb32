// The event log writer that both modules carry: one file per day, YYYYMMDD.log in a log
// folder, one line "HH:MM:SS message\r\n" per event, bytes as formatted (GBK) except that
// control characters become '?'. Each module
// wraps it with its own folder (Telvista: DataFolder\SysLogs; Pelvora: SysLogs relative to
// the current directory).
#pragma once

#include <cstdarg>
#include <string>
#include <string_view>

namespace common {

// Longest message kept, with its terminating zero; longer messages are cut (never inside a
// GBK character), so that a whole line always fits in 512 bytes.
constexpr size_t kLogMessageBuffer = 500;
constexpr size_t kLogLineBuffer = 512;

// Appends one event to folder\YYYYMMDD.log, creating the last level of `folder` when it is
// missing. Local time is read once for the file name and the stamp. Every failure is silent.
// Lines written at the same moment by several threads never mix: the line goes in with one
// write on a file opened for appending, and writers in this process take turns.
void WriteEventV(std::string_view folder, const char* format, va_list args);
void WriteEvent(std::string_view folder, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// Formats the line for a time and message, cut as described above, control characters of the
// message replaced by '?' (exposed for tests).
std::string FormatLogLine(int hour, int minute, int second, std::string_view message);

}  // namespace common
