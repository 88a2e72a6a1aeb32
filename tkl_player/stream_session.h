// Live stream mode: the network thread queues stream bytes (any split) and one decode thread
// demuxes, decodes and shows them. The queue holds at most a fixed number of bytes; when it
// is full, incoming data is dropped and counted, and decoding resumes at the next key frame.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "common/stream_header.h"
#include "tkl_player/audio_output.h"
#include "tkl_player/stream_decoder.h"
#include "tkl_player/video_output.h"

namespace tkl {

struct StreamStats {
  uint64_t bytesQueued = 0;
  uint64_t chunksDropped = 0;  // refused because the queue was full
  uint64_t bytesDropped = 0;
  uint64_t framesDecoded = 0;
  uint64_t framesShown = 0;
  uint64_t unitsSkipped = 0;  // video units skipped while waiting for a key frame
};

class StreamSession {
 public:
  static constexpr size_t kDefaultQueueBytes = 4u << 20;

  StreamSession(const common::StreamInfo& info, VideoOutput& video, AudioOutput& audio,
                size_t queueBytes = kDefaultQueueBytes);
  ~StreamSession();
  StreamSession(const StreamSession&) = delete;
  StreamSession& operator=(const StreamSession&) = delete;

  // Queues bytes; false when they were dropped because the queue is full.
  bool Write(const uint8_t* data, size_t size);
  // true: every frame is shown as soon as it is decoded; false: frames are shown at their
  // timestamps behind a short buffer.
  void SetDataDriven(bool on);
  // Frames are shown only while playing; the stream is consumed either way.
  void SetPlaying(bool on);
  StreamStats Stats() const;
  size_t QueuedBytes() const;

 private:
  struct Chunk {
    std::vector<uint8_t> bytes;
    bool gapBefore = false;
  };

  void Run();
  void OnFrame(AVFrame* frame, int64_t pts);
  void WaitUntilDue(int64_t pts90k);

  const common::StreamInfo info_;
  VideoOutput& video_;
  AudioOutput& audio_;
  const size_t queueCap_;

  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::deque<Chunk> queue_;
  size_t queuedBytes_ = 0;
  bool gapPending_ = false;
  bool stop_ = false;
  StreamStats stats_;

  std::atomic<bool> dataDriven_{true};
  std::atomic<bool> playing_{false};

  // Decode thread only.
  StreamDecoder decoder_;
  bool anchored_ = false;
  int64_t anchorPts_ = 0;
  std::chrono::steady_clock::time_point anchorWall_;

  std::thread thread_;
};

}  // namespace tkl
