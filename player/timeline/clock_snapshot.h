// Names of the snapshots the timeline view takes of all its panes at once: the capture
// folder's name form (date and time to the millisecond, then two characters, ".bmp") with
// the clock of the day in place of the time the picture was taken, and the channel in place
// of the two characters of the recording's path (in a store path they are its channel too).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "player/timeline/day_index.h"

namespace timeline {

// folder + YYYYMMDDHHMMSSmmm + WW + ".bmp"; a clock past 24:00 names the next day.
std::string ClockSnapshotName(std::string_view folder, const Day& day, int64_t clockMs,
                              int channel);

// The day after or before (`delta` days), by the calendar.
Day AddDays(const Day& day, int delta);

}  // namespace timeline
