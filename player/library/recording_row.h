// One row of the recording list: the four texts the list view shows. The path (column 3) is
// the row's identity; deleting, opening and playing together take it from there.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace pelvora {

enum RecordingColumn { kColumnChannel = 0, kColumnStartTime = 1, kColumnSize = 2, kColumnPath = 3 };

struct RecordingRow {
  std::string channel;    // name characters 0-1, the two-digit channel number
  std::string startTime;  // name characters 2-7 as HH:MM:SS
  std::string sizeKb;     // whole kilobytes of the full 64-bit size, in decimal
  std::string path;       // full Windows path of the file, never shortened

  const std::string& Column(int column) const;
  std::string& Column(int column) {
    return const_cast<std::string&>(std::as_const(*this).Column(column));
  }
  bool operator==(const RecordingRow&) const = default;
};

// The row of file `name` (a recording name WWHHMMSS.mp4) found in `folder` with `size` bytes.
// Names shorter than eight characters give shorter channel and time texts.
RecordingRow MakeRecordingRow(std::string_view folder, std::string_view name, uint64_t size);

}  // namespace pelvora
