// Finding recordings in the store: Search lists a day (or a whole month) on every searched
// drive, Newest the most recent recordings of the most recent recording day.
#pragma once

#include <vector>

#include "player/library/drive_walk.h"
#include "player/library/recording_row.h"

namespace pelvora {

// What the search controls hold when a search runs.
struct SearchQuery {
  int year = 0;
  int month = 0;
  int day = 0;
  int channel = 0;          // index of the channel filter; 0 = all channels, else 1..24
  bool wholeMonth = false;  // "显示本月全部录像"
};

// Rows by drive (drive-string order), then day ascending, then the folder's own order. In
// single-day mode the day folder is read without testing it; in whole-month mode days 1 to
// 31 are tried and only folders that are exactly plain directories are read.
std::vector<RecordingRow> SearchRecordings(const SearchQuery& query,
                                           WalkCounters* counters = nullptr);

// Up to 24 rows, newest start time first, of the newest day folder found on the searched
// drives (the same day on several drives merges up to five of them). Only the newest days
// are read. `channel` as in SearchQuery; its filter accepts any name that begins with the
// two digits.
std::vector<RecordingRow> NewestRecordings(int channel, WalkCounters* counters = nullptr);

}  // namespace pelvora
