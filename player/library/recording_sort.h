// Sorting the recording list by one column, as a click on the column header does.
#pragma once

#include <vector>

#include "player/library/recording_row.h"

namespace pelvora {

// Size: descending by decimal value; start time: descending by text; channel and path:
// ascending by text (byte order). Every call sorts the same way (no toggling); rows that
// compare equal keep their order, so clicking again changes nothing.
void SortRecordings(std::vector<RecordingRow>& rows, int column);

}  // namespace pelvora
