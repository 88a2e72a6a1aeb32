// Opening a recording: what must be known before it can play, read from the file's two ends
// only, so that opening takes the same time whatever the file's size. The header must be one
// the library can decode; the body must hold, in its first seconds, a key frame that decodes
// with the header's codec (a body that does not match its header is refused); the tail gives
// the end time. The first bytes scanned start the index; a small file is indexed completely.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "tkl_player/av_ptr.h"
#include "tkl_player/file_index.h"
#include "tkl_player/recording_file.h"
#include "tkl_player/ts_scan.h"

namespace tkl {

struct ProbeLimits {
  // Bytes scanned from the start at open (and added to the index at once).
  uint64_t headBytes = 4u << 20;
  // The first key frame must begin within these bytes and seconds of the body.
  uint64_t firstKeyBytes = 16u << 20;
  int64_t firstKeySeconds = 10;
};

struct ProbeResult {
  std::shared_ptr<RecordingFile> file;
  IndexOrigin origin;
  int videoPid = -1;
  // Units from the first key frame up to `scannedTo` (file order).
  std::vector<ScannedUnit> units;
  uint64_t scannedTo = 0;
  bool scannedAll = false;
  // The scanner as it stopped at `scannedTo`, for the indexer to go on with.
  std::optional<UnitScanner> scanner;
  // The first key frame, decoded.
  FramePtr firstPicture;
};

// Null when the file cannot be read, its header is refused or its body does not match it.
std::optional<ProbeResult> ProbeRecording(const std::filesystem::path& path,
                                          const ProbeLimits& limits = {});

// Decodes the one video unit that begins at `key` into a picture (null when it does not
// decode). Reads from `key.pos` up to `end` (the next video unit or the end of the file).
FramePtr DecodeKeyFrame(const RecordingFile& file, common::VideoCodec codec, uint64_t pos,
                        uint64_t end);

}  // namespace tkl
