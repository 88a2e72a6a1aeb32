/*
 * Builds a channel's segments from its files in start order and answers where on the clock a pane
 * stands by binary search; because each segment starts at or after the previous one's end,
 * segments are sorted and disjoint by fromMs and toMs alike.
 */
#include "player/timeline/playlist.h"

#include <algorithm>

namespace timeline {

Playlist::Playlist(const DayIndex& index, int channel) {
  int64_t playedTo = INT64_MIN;
  for (int i : index.OfChannel(channel)) {
    const DayFile& f = index.Files()[static_cast<size_t>(i)];
    if (!f.Playable()) continue;
    // Example: a file from 10:00 to 10:30, then one whose first frame is at 10:20 ending 10:50,
    // gives a second segment from 10:30 to 10:50.
    const int64_t from = std::max(f.FirstFrameMs(), playedTo);
    if (f.endMs <= from) continue;  // wholly covered by what plays before it
    segments_.push_back({i, f.path, from, f.endMs, f.FirstFrameMs()});
    playedTo = f.endMs;
  }
}

const Segment* Playlist::At(int64_t t) const {
  // Segments are ordered and disjoint: the last one that begins at or before t.
  auto it = std::upper_bound(segments_.begin(), segments_.end(), t,
                             [](int64_t v, const Segment& s) { return v < s.fromMs; });
  if (it == segments_.begin()) return nullptr;
  --it;
  return t < it->toMs ? &*it : nullptr;
}

const Segment* Playlist::After(int64_t t) const {
  auto it = std::upper_bound(segments_.begin(), segments_.end(), t,
                             [](int64_t v, const Segment& s) { return v < s.fromMs; });
  return it == segments_.end() ? nullptr : &*it;
}

const Segment* Playlist::Before(int64_t t) const {
  auto it = std::upper_bound(segments_.begin(), segments_.end(), t,
                             [](int64_t v, const Segment& s) { return v < s.toMs; });
  if (it == segments_.begin()) return nullptr;
  return &*std::prev(it);
}

}  // namespace timeline
