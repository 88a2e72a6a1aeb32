/*
 * Sorts the rows in place with a stable sort, so rows equal in the chosen column keep their order;
 * the size column compares the texts as numbers, the start time compares text descending, and
 * every other column compares text ascending.
 */
#include "player/library/recording_sort.h"

#include <algorithm>
#include <cstdlib>

namespace pelvora {

void SortRecordings(std::vector<RecordingRow>& rows, int column) {
  auto text = [column](const RecordingRow& r) -> const std::string& { return r.Column(column); };
  switch (column) {
    case kColumnSize:
      std::stable_sort(rows.begin(), rows.end(), [&](const auto& a, const auto& b) {
        return std::atoll(text(a).c_str()) > std::atoll(text(b).c_str());
      });
      break;
    case kColumnStartTime:
      std::stable_sort(rows.begin(), rows.end(),
                       [&](const auto& a, const auto& b) { return text(a) > text(b); });
      break;
    default:
      std::stable_sort(rows.begin(), rows.end(),
                       [&](const auto& a, const auto& b) { return text(a) < text(b); });
      break;
  }
}

}  // namespace pelvora
