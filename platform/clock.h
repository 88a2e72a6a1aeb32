// Local time as the original platform reports it, read from a clock that tests can set.
#pragma once

#include <chrono>

#include "platform/win_types.h"

namespace win {
void GetLocalTime(SYSTEMTIME* out);
}

namespace platform {

// Test clock: while set, GetLocalTime reports this local time, advanced only by
// AdvanceFakeClock (never by the passing of real time). Thread-safe.
void SetFakeLocalTime(const win::SYSTEMTIME& t);
void AdvanceFakeClock(std::chrono::milliseconds by);
void UseRealClock();

// Builds a SYSTEMTIME with a correct day of the week.
win::SYSTEMTIME MakeLocalTime(int year, int month, int day, int hour = 0, int minute = 0,
                              int second = 0, int millisecond = 0);

}  // namespace platform
