#include "player/library/recording_search.h"

namespace pelvora {
namespace {

void AppendFolder(const std::string& folder, const std::string& pattern,
                  std::vector<RecordingRow>& rows, WalkCounters* counters) {
  // Every entry found is listed as it comes, without a test of its attributes.
  for (const auto& found : ListFolder(folder + "\\" + pattern, counters))
    rows.push_back(MakeRecordingRow(folder, found.name, found.size));
}

}  // namespace

std::vector<RecordingRow> SearchRecordings(const SearchQuery& query, WalkCounters* counters) {
  std::vector<RecordingRow> rows;
  const std::string pattern =
      query.channel != 0 ? Format("%02d??????.mp4", query.channel) : std::string("*.mp4");
  for (char drive : SearchedDrives("%c:\\NexrecFile\\", counters)) {
    if (!query.wholeMonth) {
      AppendFolder(
          Format("%c:\\NexrecFile\\%04d%02d%02d", drive, query.year, query.month, query.day),
          pattern, rows, counters);
      continue;
    }
    // Always 31 days, whatever the month's length: the folder's presence decides.
    for (int day = 1; day <= 31; ++day) {
      std::string folder =
          Format("%c:\\NexrecFile\\%04d%02d%02d", drive, query.year, query.month, day);
      if (IsPlainDirectory(folder, counters)) AppendFolder(folder, pattern, rows, counters);
    }
  }
  return rows;
}

}  // namespace pelvora
