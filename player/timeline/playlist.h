// What a channel plays at each moment of the day: its recordings laid end to end without
// overlap. Where two recordings of a channel overlap (the same channel recorded on two
// drives, a restart before the previous file ended, the repeated hour of a daylight-saving
// day), the one already playing goes on to its end and the other takes over from there, so
// a pane never switches back and forth.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "player/timeline/day_index.h"

namespace timeline {

struct Segment {
  int file = -1;  // index into DayIndex::Files()
  std::string path;
  int64_t fromMs = 0;        // clock time the segment begins to play
  int64_t toMs = 0;          // clock time it ends (exclusive)
  int64_t firstFrameMs = 0;  // clock time of the file's first picture
  bool operator==(const Segment&) const = default;
};

class Playlist {
 public:
  Playlist() = default;
  Playlist(const DayIndex& index, int channel);

  const std::vector<Segment>& Segments() const { return segments_; }
  // The segment playing at `t`, or null.
  const Segment* At(int64_t t) const;
  // The first segment that begins after `t` (strictly), or null.
  const Segment* After(int64_t t) const;
  // The last segment that ends at or before `t`, or null.
  const Segment* Before(int64_t t) const;

 private:
  std::vector<Segment> segments_;
};

}  // namespace timeline
