// Newest keeps two small fixed tables, filled by insertion into a sorted array with a linear
// scan and a shift, so its memory does not grow with the store and no listing is kept.
#include <cstring>

#include "player/library/recording_search.h"

namespace pelvora {
namespace {

constexpr int kDateSlots = 5;
constexpr int kNewestEntries = 24;
constexpr size_t kDayNameLength = 8;
constexpr size_t kRecordingNameLength = 12;

// A day folder: its drive and its eight-character name; empty while drive is 0.
struct DateSlot {
  char drive;
  char day[kDayNameLength + 1];
};

// A recording: its name (at most twelve characters), where it lies and its size; empty while
// the name is empty.
struct NewestEntry {
  char name[kRecordingNameLength + 1];
  char drive;
  char day[kDayNameLength + 1];
  uint64_t size;
};

// Slots stay in descending order of the day name (byte order; the drive takes no part). A
// name equal to one held goes after it, so the same day on two drives takes two slots in
// drive order; a sixth equal name finds no smaller slot and is dropped.
void InsertDay(DateSlot (&slots)[kDateSlots], char drive, const char* day) {
  const DateSlot& last = slots[kDateSlots - 1];
  if (last.drive != 0 && std::strcmp(last.day, day) >= 0) return;
  for (int i = 0; i < kDateSlots; ++i) {
    if (slots[i].drive != 0 && std::strcmp(slots[i].day, day) >= 0) continue;
    std::memmove(&slots[i + 1], &slots[i], (kDateSlots - 1 - i) * sizeof(DateSlot));
    slots[i].drive = drive;
    std::memcpy(slots[i].day, day, kDayNameLength + 1);
    return;
  }
}

// Entries stay in descending order of the start time, name characters 2-7; equal times keep
// the order in which they were found. The 24th falls out when a later one comes in.
void InsertRecording(NewestEntry (&table)[kNewestEntries], const char* name, char drive,
                     const char* day, uint64_t size) {
  const NewestEntry& last = table[kNewestEntries - 1];
  if (last.name[0] != 0 && std::strncmp(last.name + 2, name + 2, 6) >= 0) return;
  for (int i = 0; i < kNewestEntries; ++i) {
    if (table[i].name[0] != 0 && std::strncmp(table[i].name + 2, name + 2, 6) >= 0) continue;
    std::memmove(&table[i + 1], &table[i], (kNewestEntries - 1 - i) * sizeof(NewestEntry));
    NewestEntry& e = table[i];
    std::memset(&e, 0, sizeof e);
    std::memcpy(e.name, name, kRecordingNameLength + 1);
    e.drive = drive;
    std::memcpy(e.day, day, kDayNameLength + 1);
    e.size = size;
    return;
  }
}

}  // namespace

std::vector<RecordingRow> NewestRecordings(int channel, WalkCounters* counters) {
  DateSlot slots[kDateSlots] = {};
  for (char drive : SearchedDrives("%c:\\NexrecFile", counters)) {
    for (const auto& found : ListFolder(Format("%c:\\NexrecFile\\2???????", drive), counters)) {
      if (found.attributes != win::FILE_ATTRIBUTE_DIRECTORY) continue;
      if (found.name.size() != kDayNameLength) continue;  // eight characters, not all one byte
      InsertDay(slots, drive, found.name.c_str());
    }
  }

  NewestEntry table[kNewestEntries] = {};
  const std::string newestDay = slots[0].day;
  for (const DateSlot& slot : slots) {
    if (slot.drive == 0 || newestDay != slot.day) break;
    const std::string pattern =
        channel != 0 ? Format("%c:\\NexrecFile\\%s\\%02d*.mp4", slot.drive, slot.day, channel)
                     : Format("%c:\\NexrecFile\\%s\\*.mp4", slot.drive, slot.day);
    for (const auto& found : ListFolder(pattern, counters)) {
      // An entry holds exactly a recording name; longer names are not recordings.
      if (found.name.size() > kRecordingNameLength) continue;
      char name[kRecordingNameLength + 1] = {};
      std::memcpy(name, found.name.data(), found.name.size());
      InsertRecording(table, name, slot.drive, slot.day, found.size);
    }
  }

  std::vector<RecordingRow> rows;
  for (const NewestEntry& e : table) {
    if (e.name[0] == 0) break;
    rows.push_back(MakeRecordingRow(Format("%c:\\NexrecFile\\%s", e.drive, e.day), e.name, e.size));
  }
  return rows;
}

}  // namespace pelvora
