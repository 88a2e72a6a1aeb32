/*
 * Turns a day and a clock reading into a snapshot file name; AddDays moves the date by the whole
 * days the clock holds, so the name carries the calendar day the clock has reached.
 */
#include "player/timeline/clock_snapshot.h"

#include <chrono>
#include <cstdio>

namespace timeline {

Day AddDays(const Day& day, int delta) {
  using namespace std::chrono;
  const sys_days d = year_month_day(year(day.year), month(static_cast<unsigned>(day.month)),
                                    std::chrono::day(static_cast<unsigned>(day.day)));
  const year_month_day r(d + days(delta));
  return {static_cast<int>(r.year()), static_cast<int>(static_cast<unsigned>(r.month())),
          static_cast<int>(static_cast<unsigned>(r.day()))};
}

std::string ClockSnapshotName(std::string_view folder, const Day& day, int64_t clockMs,
                              int channel) {
  // A negative clock names 00:00:00.000 of the given day.
  if (clockMs < 0) clockMs = 0;
  const Day d = AddDays(day, static_cast<int>(clockMs / kDayMs));
  // Example: a clock of 90,061,005 ms is one day plus 3,661,005 ms, so the next day's date and the
  // time 010101005.
  const int64_t t = clockMs % kDayMs;
  char buf[600];
  std::snprintf(buf, sizeof buf, "%.*s%.4d%.2d%.2d%.2d%.2d%.2d%.3d%.2d.bmp",
                static_cast<int>(folder.size()), folder.data(), d.year, d.month, d.day,
                static_cast<int>(t / 3'600'000), static_cast<int>(t / 60'000 % 60),
                static_cast<int>(t / 1000 % 60), static_cast<int>(t % 1000), channel);
  return buf;
}

}  // namespace timeline
