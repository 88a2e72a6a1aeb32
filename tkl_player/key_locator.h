// Key frames in the part of a file that the index has not reached yet: found by reading a
// little of the file where the timestamps say the frame must be (interpolation between
// known positions and times, then a short scan), so that seeking and the clip marks work at
// once in a large file that is still being indexed. Thread-safe (reads with pread).
#pragma once

#include <optional>

#include "tkl_player/file_index.h"
#include "tkl_player/recording_file.h"

namespace tkl {

class KeyLocator {
 public:
  // `probeBytes` are read at each place looked at; a stretch of `spanBytes` is scanned whole.
  KeyLocator(const RecordingFile& file, const FileIndex& index, int videoPid,
             uint64_t probeBytes = 4u << 20, uint64_t spanBytes = 8u << 20)
      : file_(file), index_(index), videoPid_(videoPid), probe_(probeBytes), span_(spanBytes) {}

  // The last key frame (file order) whose time is at or before `pts`.
  KeyFrame AtOrBefore(int64_t pts) const;
  // The first key frame whose time is after `pts`, looking from `from` (a key frame at or
  // before `pts`) on; {file size, end} when there is none.
  KeyFrame After(int64_t pts, uint64_t from) const;

 private:
  const RecordingFile& file_;
  const FileIndex& index_;
  const int videoPid_;
  const uint64_t probe_;
  const uint64_t span_;
};

}  // namespace tkl
