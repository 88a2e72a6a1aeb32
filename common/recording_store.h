// The recording store: X:\NexrecFile\YYYYMMDD\WWHHMMSS.Mp4 on a drive X. The live recorder
// writes it; playback finds, plays, copies, clips and deletes recordings by these names
// alone (there is no index). Names are GBK Windows paths; lookup ignores case, so the
// writer's ".Mp4" matches the readers' ".mp4".
#pragma once

#include <string>
#include <string_view>

#include "platform/win_types.h"

namespace common {

// "%c:\NexrecFile"
std::string StoreRoot(char drive);
// "%c:\NexrecFile\%04d%02d%02d": the folder of the date the file was started.
std::string DateFolder(char drive, const win::SYSTEMTIME& start);
// "%s\%02d%02d%02d%02d.Mp4": window number 1..16 and the start time.
std::string RecordingFile(std::string_view dateFolder, int window, const win::SYSTEMTIME& start);
// "%c:\NexrecFile\CapFile\": snapshots of playback, not recordings.
std::string SnapshotFolder(char drive);

// Names exactly as the writer makes them, for code that must touch nothing else (loop
// recording deletes by these): a date folder is eight digits YYYYMMDD with month 01..12 and
// day 01..31; a recording is WWHHMMSS.Mp4 with window 01..16, hour 00..23, minute and second
// 00..59, the extension in any letter case (names match without regard to case).
bool IsDateFolderName(std::string_view name);
bool IsRecordingFileName(std::string_view name);

// Readers' patterns.
inline constexpr const char* kDateFolderPattern = "2???????";
inline constexpr const char* kAllRecordingsPattern = "*.mp4";
// "%02d??????.mp4": window n, then exactly six characters.
std::string WindowRecordingsPattern(int window);
// "%02d*.mp4": window n, then anything.
std::string WindowRecordingsPrefixPattern(int window);

}  // namespace common
