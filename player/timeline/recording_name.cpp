/*
 * Accepts only names of exactly twelve characters: eight digits and .mp4.
 */
#include "player/timeline/recording_name.h"

#include "platform/paths.h"

namespace timeline {

std::optional<RecordingName> ParseRecordingName(std::string_view name) {
  if (name.size() != 12 || !platform::NamesEqualNoCase(name.substr(8), ".mp4")) return std::nullopt;
  int v[4];
  for (int i = 0; i < 4; ++i) {
    const char a = name[static_cast<size_t>(2 * i)], b = name[static_cast<size_t>(2 * i + 1)];
    if (a < '0' || a > '9' || b < '0' || b > '9') return std::nullopt;
    v[i] = (a - '0') * 10 + (b - '0');
  }
  // Example: 03142530.mp4 is channel 3 from (14*60+25)*60+30 = 52,290 seconds, so startMs is
  // 52,290,000.
  if (v[0] < 1 || v[0] > kChannels || v[1] > 23 || v[2] > 59 || v[3] > 59) return std::nullopt;
  return RecordingName{v[0], ((v[1] * 60 + v[2]) * 60 + v[3]) * int64_t{1000}};
}

}  // namespace timeline
