// Export of recordings (stream header + MPEG-TS) to a standard MP4 that any player and any
// browser plays, with an evidence record beside it. Qt-free; runs on the caller's thread
// (the playback dialog runs it in its file job's worker, tkl-export on its main thread).
//
// The video is copied, never re-encoded (H.264 or H.265, tagged avc1/hvc1); AAC sound is
// copied (its ADTS headers become the MP4's AudioSpecificConfig); MP2 sound is converted to
// AAC. Every frame keeps its time stamp (90 kHz time scale). The file is "fast start" (the
// index before the data), carries the wall-clock start as its creation time and the
// channel, window and server name as metadata.
//
// Ranges are whole groups of pictures: an export always begins at a key frame (the one at
// or before the asked start) and ends just before a key frame (the first at or after the
// asked end), so that every frame is the recorded one and the file plays from its first
// frame in every player, without edit lists that players treat differently.
//
// Nothing is ever overwritten and no partial file is left: the MP4 and the record are
// written under temporary names in the target folder and renamed at the end only if
// neither name exists; a cancel, a failure, a full or read-only drive removes them.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "player/export/export_error.h"

namespace tkl_export {

// One recording and the part of it to export.
struct RecordingPart {
  std::filesystem::path path;  // host path
  // The name the record shows for it (e.g. the Windows path "D:\NexrecFile\..." in UTF-8);
  // empty = the host path.
  std::string displayName;
  // A byte range of key-frame offsets (as the clip editor marks them), file offsets with
  // the header counted; 0 = from the start of the stream / to the end of the file.
  uint64_t byteStart = 0;
  uint64_t byteEnd = 0;
  // Or seconds from the recording's first frame; the range grows to whole groups of
  // pictures (see above). Unset = from the start / to the end.
  std::optional<double> startSeconds;
  std::optional<double> endSeconds;
};

// What the MP4's metadata and the record say besides the times. UTF-8.
struct ExportLabels {
  int channel = 0;  // 0 = from the recording's name (WW of WWHHMMSS)
  int window = 0;   // 0 = the channel: window n records channel n
  std::string serverName;
};

struct ExportRequest {
  // One channel's recordings in time order; each part is placed on the wall clock, and a
  // gap of more than a second between two recordings stays a gap in the MP4's timeline.
  std::vector<RecordingPart> parts;
  std::filesystem::path target;  // host path of the MP4
  ExportLabels labels;
  bool writeRecord = true;
  // Flush the MP4 and its record to the drive before they get their names, so that a
  // finished export survives pulling out a USB drive or a power cut.
  bool syncToDisk = true;
  // 0..100, from the worker's thread; called only when the value changes.
  std::function<void(int percent)> progress;
  const std::atomic<bool>* cancel = nullptr;
};

struct ExportSummary {
  std::filesystem::path mp4;
  std::filesystem::path record;  // empty without a record
  std::string mp4Sha256;  // empty without a record
  int64_t videoFrames = 0;
  int64_t audioPackets = 0;
  bool audioConverted = false;        // MP2 became AAC
  int64_t wallStartMs = 0;            // first frame, milliseconds since the epoch
  int64_t wallEndMs = 0;              // end of the last frame
  std::vector<std::string> warnings;  // e.g. a recording cut off mid-packet
};

std::optional<ExportSummary> ExportMp4(const ExportRequest& request, ExportError* error);

// For the timeline view: the span [fromMs, toMs) of wall-clock time (milliseconds since the
// epoch) out of one channel's recordings, in any order; recordings outside the span are
// left out. `base` gives the target, labels, progress and cancel; its parts are replaced.
std::optional<ExportSummary> ExportWallSpan(const std::vector<RecordingPart>& recordings,
                                            int64_t fromMs, int64_t toMs, ExportRequest base,
                                            ExportError* error);

// The record's name beside an MP4: "name.mp4.sha256.txt".
std::filesystem::path RecordPathFor(const std::filesystem::path& mp4);

// The program version the record names.
const char* ProgramVersion();

}  // namespace tkl_export
