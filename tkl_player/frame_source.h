// Decoding a recording forwards from a key frame: reads the file, demuxes, decodes and hands
// out pictures in presentation order, each with its time in the file (90 kHz from time 0).
// What is decoded can be thinned: every picture, only the pictures others refer to, or only
// key frames. Audio units go to a callback as they pass. Used by one thread at a time (the
// file session's worker).
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "tkl_player/av_ptr.h"
#include "tkl_player/file_index.h"
#include "tkl_player/recording_file.h"
#include "tkl_player/ts_demuxer.h"
#include "tkl_player/video_decoder.h"

namespace tkl {

class FrameSource {
 public:
  using AudioFn = std::function<void(const EsUnit& unit)>;
  enum class Skip { kNothing, kNonReference, kAllButKeys };
  struct Picture {
    FramePtr frame;
    int64_t pts = 0;
  };
  static constexpr int64_t kNoTarget = std::numeric_limits<int64_t>::min();

  FrameSource(std::shared_ptr<RecordingFile> file, const FileIndex& index, AudioFn audio);
  FrameSource(const FrameSource&) = delete;
  FrameSource& operator=(const FrameSource&) = delete;

  // Decoding starts again at `key` with `threads` decoder threads. When `target` is given,
  // H.264 pictures that no other refers to and that come before `target` are not decoded
  // (a seek needs only the pictures its target refers to).
  void Start(const KeyFrame& key, int threads, int64_t target = kNoTarget);
  bool Started() const { return started_; }
  // More skipping applies at once; less skipping begins at the next key frame.
  void SetSkip(Skip skip);
  Skip CurrentSkip() const { return skip_; }
  // The next picture, or nullopt at the end of the file.
  std::optional<Picture> Next();
  // Decoder threads from the next key frame after which no picture refers to earlier ones.
  void WantThreads(int threads) { wantThreads_ = threads; }
  int Threads() const { return threads_.load(std::memory_order_relaxed); }

  // The last key frame this run passed at or before `pts` (for times not indexed yet).
  std::optional<KeyFrame> PassedKeyAtOrBefore(int64_t pts) const;
  uint64_t FramesDecoded() const { return decoded_.load(std::memory_order_relaxed); }

 private:
  bool ReadMore();
  void Decode(EsUnit& unit);

  const std::shared_ptr<RecordingFile> file_;
  const FileIndex& index_;
  const common::VideoCodec codec_;
  AudioFn audio_;
  TsDemuxer demux_;
  VideoDecoder decoder_;
  std::deque<EsUnit> units_;
  std::deque<Picture> pictures_;
  std::vector<uint8_t> block_;
  uint64_t readPos_ = 0;
  bool started_ = false;
  bool eof_ = false;
  bool drained_ = false;
  std::atomic<int> threads_{0};
  int wantThreads_ = 1;
  Skip skip_ = Skip::kNothing;
  bool waitForKey_ = false;
  int64_t target_ = kNoTarget;
  int64_t lastPts_ = 0;
  std::deque<KeyFrame> passed_;
  std::atomic<uint64_t> decoded_{0};
};

}  // namespace tkl
