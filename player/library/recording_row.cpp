#include "player/library/recording_row.h"

#include <string>

namespace pelvora {
namespace {

// Characters [from, from + count) of name, or as many of them as it has.
std::string_view Part(std::string_view name, size_t from, size_t count) {
  return from < name.size() ? name.substr(from, count) : std::string_view();
}

}  // namespace

const std::string& RecordingRow::Column(int column) const {
  switch (column) {
    case kColumnChannel:
      return channel;
    case kColumnStartTime:
      return startTime;
    case kColumnSize:
      return sizeKb;
    default:
      return path;
  }
}

RecordingRow MakeRecordingRow(std::string_view folder, std::string_view name, uint64_t size) {
  RecordingRow row;
  row.channel = Part(name, 0, 2);
  row.startTime.append(Part(name, 2, 2)).append(":").append(Part(name, 4, 2));
  row.startTime.append(":").append(Part(name, 6, 2));
  // The original showed the low 32 bits only; recordings of 2 GiB and more keep their size.
  row.sizeKb = std::to_string(size / 1024);
  row.path.append(folder).append("\\").append(name);
  return row;
}

}  // namespace pelvora
