// What a recording's name says: "WWHHMMSS.mp4" (any letter case of the extension) is channel
// WW (01..16) started at HH:MM:SS local time on the day of its folder. The timeline works from
// these names; other names in a day folder are passed over.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace timeline {

inline constexpr int kChannels = 16;
inline constexpr int64_t kDayMs = 24 * 3600 * 1000;

struct RecordingName {
  int channel = 0;      // 1..16
  int64_t startMs = 0;  // milliseconds since 00:00 of the folder's day
};

std::optional<RecordingName> ParseRecordingName(std::string_view name);

}  // namespace timeline
