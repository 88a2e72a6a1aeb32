// What an export needs to know of a recording before it reads the stream: its stream
// header, its channel and wall-clock start from the recording store's names, and the time
// stamps of its first and last video frames (found by scanning the transport packets at its
// two ends, without demuxing the whole file).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "common/stream_header.h"
#include "player/export/export_error.h"

namespace tkl_export {

inline constexpr int64_t kVideoClock = 90000;  // transport stream time stamps, per second

struct RecordingInfo {
  std::filesystem::path path;
  uint64_t size = 0;
  common::StreamInfo stream;
  // Window number WW of a WWHHMMSS name in a YYYYMMDD folder; 0 when the name is another.
  int channel = 0;
  // Wall-clock time (milliseconds since the epoch, UTC) of the first video frame, and where
  // it comes from: the recording store's names (local time of the start), or, for a file
  // named otherwise, its modification time less its length (the last bytes were written at
  // its end).
  int64_t startUnixMs = 0;
  bool startFromName = false;
  // 90 kHz time stamps of the first and last video frames (PES packets) in the file, the
  // last unwrapped so that last >= first.
  int64_t firstVideoPts = 0;
  int64_t lastVideoPts = 0;
  // Bytes after the last whole 188-byte transport packet (a recording cut off mid-packet).
  uint64_t trailingBytes = 0;
  // The stream's program tables (the first PAT and PMT packets), so that a part read from a
  // key-frame offset, where no table precedes the frame, still shows its streams to a
  // demuxer that needs them. Empty when the stream has none.
  std::string programTables;

  int64_t FrameDuration90k() const;
  // Wall-clock time of a 90 kHz time stamp of this recording.
  int64_t WallMsOf(int64_t pts) const { return startUnixMs + (pts - firstVideoPts) / 90; }
};

// Reads and checks the header and scans both ends. Errors: unreadable, truncated header,
// not a recording, header only, no video frame.
std::optional<RecordingInfo> ReadRecordingInfo(const std::filesystem::path& path,
                                               ExportError* error);

// Channel and local start time from a recording store name ("...\YYYYMMDD\WWHHMMSS.Mp4",
// the extension in any case): milliseconds since the epoch, or nullopt for another name.
std::optional<int64_t> StartFromStoreName(const std::filesystem::path& path, int* channel);

// The PTS of the video PES that begins in a 188-byte transport packet, if one does.
std::optional<int64_t> VideoPesPtsOfPacket(const uint8_t* packet);

// Local time, as the recording store's names and the record show it.
std::string FormatLocalTime(int64_t unixMs, bool withMillis = false);
// ISO 8601 in UTC with microseconds, as the MP4 muxer's creation_time takes it.
std::string FormatUtcIso(int64_t unixMs);
// ISO 8601 local time with the zone offset, e.g. "2006-12-13T12:09:00+08:00".
std::string FormatLocalIso(int64_t unixMs);

}  // namespace tkl_export
