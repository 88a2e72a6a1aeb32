// Where a snapshot of a playback pane goes: the capture folder on the recording drive and a
// file name made of the local time and two characters of the recording's path.
#pragma once

#include <string>
#include <string_view>

#include "platform/win_types.h"

namespace pelvora {

// "%c:\NexrecFile\CapFile\" with the letter 'C' + driveIndex.
std::string SnapshotFolder(int driveIndex);
// "%c:\NexrecFile\" with the letter 'C' + driveIndex.
std::string SnapshotParentFolder(int driveIndex);

// folder + YYYYMMDDHHMMSSmmm + two characters + ".bmp": the characters at positions 27 and
// 28 of a path longer than 37 characters (in a recording-store path they are the window
// number), "00" otherwise.
std::string SnapshotFileName(std::string_view folder, std::string_view path,
                             const win::SYSTEMTIME& now);

// Creates the capture folder (and the one above it) unless it is exactly a plain directory
// already; failures are ignored, the snapshot is attempted anyway.
void EnsureSnapshotFolder(int driveIndex);

}  // namespace pelvora
