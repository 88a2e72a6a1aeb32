// The frame index of a recording: the presentation timestamp of every frame and the byte
// offset (of the TS packet where it begins, header included) of every key frame. The opening
// probe fills the first part; the indexer thread adds the rest in the background while the
// file already plays. Until it is complete, questions about the part not yet indexed are
// answered from the frame rate (frame numbers, the frame count) or not at all (key frames:
// the caller then looks in the file itself). Thread-safe: one thread adds, any thread asks.
//
// Timestamps here are 90 kHz counts from the first key frame's (the file's time 0), taken
// modulo the 33-bit wrap, so a recording may cross the wrap; frames that would come before
// time 0 (leading pictures of a first key frame that refer to pictures before the file) are
// not frames of the file.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "common/stream_header.h"
#include "tkl_player/ts_scan.h"

namespace tkl {

struct KeyFrame {
  uint64_t pos = 0;  // file offset, header included
  int64_t pts = 0;   // 90 kHz from the file's time 0
};

struct IndexOrigin {
  common::StreamInfo info;
  int64_t originPts = 0;  // the first key frame's timestamp as carried
  uint64_t firstKeyPos = 0;
  uint64_t fileSize = 0;
  int64_t endPts = 0;  // end of the last frame (its timestamp plus one frame), from the tail
};

class FileIndex {
 public:
  explicit FileIndex(const IndexOrigin& origin);

  const common::StreamInfo& Info() const { return origin_.info; }
  uint64_t FileSize() const { return origin_.fileSize; }
  int64_t FrameDuration() const { return frameDuration_; }
  // A carried timestamp as a time of the file (see above).
  int64_t Relative(int64_t carriedPts) const;

  // --- Building: units in file order, from the first key frame on.
  void Add(const std::vector<ScannedUnit>& units);
  // Everything before `frontier` is indexed; `complete` at the end of the file.
  void Advance(uint64_t frontier, bool complete);

  // --- Questions.
  bool Complete() const;
  uint64_t Frontier() const;
  // Exact once complete; before that, the frames indexed plus those the rest of the time span
  // holds at the frame rate.
  size_t FrameCount() const;
  uint64_t TotalMs() const;
  int64_t EndPts() const;
  // The timestamp of frame `number` (0-based, presentation order); nullopt when that frame is
  // not indexed yet or does not exist.
  std::optional<int64_t> FramePts(size_t number) const;
  // The 0-based number of the frame shown at `pts`: exact where indexed, else counted at the
  // frame rate from the last indexed frame.
  size_t FrameNumber(int64_t pts) const;
  // The last frame at or before `pts` (the first frame for earlier times); nullopt beyond the
  // indexed part.
  std::optional<int64_t> FrameAtOrBefore(int64_t pts) const;
  // The key frame to decode from to show the frame at `pts`: the last key frame (in file
  // order) whose time is at or before it. nullopt when the index cannot tell yet.
  std::optional<KeyFrame> KeyAtOrBefore(int64_t pts) const;
  // The first key frame whose time is after `pts`; {file size, end} when there is none;
  // nullopt when the index cannot tell yet.
  std::optional<KeyFrame> KeyAfter(int64_t pts) const;
  // Every key frame indexed so far (file order), and every frame's time (presentation order).
  std::vector<KeyFrame> Keys() const;
  std::vector<int64_t> FrameTimes() const;

 private:
  // Times below this have all their frames indexed.
  int64_t SettledLocked() const;
  size_t CountLocked() const;

  const IndexOrigin origin_;
  const int64_t frameDuration_;

  mutable std::mutex mu_;
  std::vector<int64_t> pts_;    // presentation order
  std::vector<KeyFrame> keys_;  // file order
  int64_t lastPts_ = 0;         // decode order, for units without a timestamp
  bool any_ = false;
  int64_t maxPts_ = 0;
  uint64_t frontier_ = 0;
  bool complete_ = false;
};

}  // namespace tkl
