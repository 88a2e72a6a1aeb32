// The frame index of a recording file: every video access unit with its timestamp, its byte
// offset in the file (of the TS packet where it begins, header included) and whether it is a
// key frame. Built at open by demuxing the whole file without decoding.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <unordered_map>
#include <vector>

#include "common/stream_header.h"

namespace tkl {

struct IndexedFrame {
  int64_t pts = 0;  // 90 kHz, unwrapped
  uint64_t pos = 0;
  bool key = false;
};

class FileIndex {
 public:
  // Reads the header and indexes the body; nullopt when the header is refused or the file
  // cannot be read.
  static std::optional<FileIndex> Build(const std::filesystem::path& path);

  const common::StreamInfo& Info() const { return info_; }
  // Frames in presentation order.
  const std::vector<IndexedFrame>& Frames() const { return frames_; }
  size_t FrameCount() const { return frames_.size(); }
  uint64_t FileSize() const { return fileSize_; }
  int64_t FrameDuration90k() const { return frameDuration_; }
  // Presentation index of the frame with this (unwrapped) timestamp, or -1.
  int IndexOfPts(int64_t pts) const;
  // The timestamp the demuxer should give the unit that starts at `pos`.
  std::optional<int64_t> PtsAtPos(uint64_t pos) const;
  // Last frame whose time from the start is at most `ms`.
  size_t FrameAtMs(uint64_t ms) const;
  uint64_t MsOfFrame(size_t index) const;
  uint64_t TotalMs() const;
  // The key frame to decode from for frame `index` (its byte offset), and the first key
  // frame after that frame (the file size when there is none).
  uint64_t KeyPosAtOrBefore(size_t index) const;
  uint64_t KeyPosAfter(size_t index) const;

 private:
  common::StreamInfo info_;
  std::vector<IndexedFrame> frames_;
  std::vector<IndexedFrame> keys_;  // in file order
  std::unordered_map<int64_t, int> byPts_;
  std::unordered_map<uint64_t, int64_t> ptsByPos_;
  uint64_t fileSize_ = 0;
  int64_t frameDuration_ = 3600;
};

}  // namespace tkl
