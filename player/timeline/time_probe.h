// How long a recording lasts, read from its time stamps without decoding: the first video
// time stamps at its head and the last ones at its tail (a few reads at each end, whatever
// the file's size). A recording may begin in the middle of a group of pictures; the player
// shows it from its first key frame, so the probe tells that offset too.
#pragma once

#include <cstdint>
#include <filesystem>

namespace timeline {

struct RecordingTimes {
  enum class Kind : uint8_t {
    kTimed,       // both ends carry time stamps that make sense
    kUntimed,     // a playable recording whose length the time stamps do not tell
    kUnreadable,  // no stream header the player takes: listed, never played
  };
  Kind kind = Kind::kUntimed;
  int64_t leadMs = 0;       // first picture of the file to its first key frame
  int64_t lastFrameMs = 0;  // first key frame to the last picture
  int64_t frameMs = 40;     // one frame at the header's rate
  uint32_t bytesRead = 0;   // what the probe read (for measuring)

  // From the name's start time to the end of the last picture.
  int64_t DurationMs() const { return leadMs + lastFrameMs + frameMs; }
  bool operator==(const RecordingTimes&) const = default;
};

// Longest span a recording's time stamps may claim; beyond it they are taken as broken.
inline constexpr int64_t kMaxRecordingMs = 4 * 3600 * 1000;

RecordingTimes ProbeRecordingTimes(const std::filesystem::path& hostPath);

}  // namespace timeline
