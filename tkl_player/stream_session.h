// Live stream mode: the network thread queues stream bytes (any split), each piece stamped
// with its arrival, and one decode thread demuxes, decodes and shows them. The time from a
// piece's arrival to its picture on the window is bounded: a unit that waited longer than
// the bound makes the decoder drop its backlog for a key frame (counted). The decode thread
// reports its load to the process's governor once a period and decodes at the step the
// governor's pressure, the pane's role and its size give. The byte queue keeps a fixed limit
// as a last guard: when it is full, incoming data is dropped and counted, and decoding
// resumes at the next key frame.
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
#include "tkl_player/live_governor.h"
#include "tkl_player/live_meter.h"
#include "tkl_player/stream_decoder.h"
#include "tkl_player/unit_start_watch.h"
#include "tkl_player/video_output.h"

namespace tkl {

struct StreamStats {
  uint64_t bytesQueued = 0;
  uint64_t chunksDropped = 0;  // refused because the queue was full
  uint64_t bytesDropped = 0;
  uint64_t framesDecoded = 0;
  uint64_t framesShown = 0;
  uint64_t unitsSkipped = 0;  // video units skipped while waiting for a key frame
  StreamDecoderCounts units;  // what became of the video units
  uint64_t notShown = 0;      // decoded while the decoder was catching up, never converted
  double picturesPerSecond = 0;  // shown, over the last two seconds
  int32_t delayMs = -1;          // of the last picture shown; -1 none
  int32_t maxDelayMs = -1;       // largest in the last 30 s; -1 none
  DecodeStep step = DecodeStep::kFull;
  int pressure = 0;  // of the governor, when last asked

  // Pictures that arrived and were not shown (those before the first key frame of the
  // stream excluded: a stream joined in the middle of a group cannot show them).
  uint64_t Dropped() const;
};

struct StreamOptions {
  size_t queueBytes = 4u << 20;
  LiveClock clock = SteadyNow;
  LiveGovernor* governor = nullptr;  // null: the process's governor
};

class StreamSession {
 public:
  static constexpr size_t kDefaultQueueBytes = 4u << 20;
  // How long a unit may wait to be decoded in data-driven mode. Arrival to window adds the
  // decoding, the pictures a B-frame stream holds back for reordering (as many frame
  // periods as its reordering depth, a few at most) and the drawing: under half a second.
  static constexpr std::chrono::milliseconds kDelayBound{150};

  StreamSession(const common::StreamInfo& info, VideoOutput& video, AudioOutput& audio,
                StreamOptions options = {});
  StreamSession(const common::StreamInfo& info, VideoOutput& video, AudioOutput& audio,
                size_t queueBytes);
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
    LiveTime arrival;
  };

  void Run();
  void OnFrame(AVFrame* frame, int64_t pts, LiveTime arrival);
  // Pacing: waits until the picture is due; returns the time waited.
  std::chrono::nanoseconds WaitUntilDue(int64_t pts90k);
  // Once a period: the report to the governor and the step from here on.
  void ReportLoad(LiveTime now);

  const common::StreamInfo info_;
  VideoOutput& video_;
  AudioOutput& audio_;
  const size_t queueCap_;
  const LiveClock clock_;
  LiveGovernor& governor_;

  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::deque<Chunk> queue_;
  size_t queuedBytes_ = 0;
  UnitStartWatch unitStarts_;
  bool watchingArriving_ = false;  // the decoder wants the next bytes of the unit arriving
  bool gapPending_ = false;
  bool stop_ = false;
  StreamStats stats_;
  LiveMeter meter_;

  std::atomic<bool> dataDriven_{true};
  std::atomic<bool> playing_{false};

  // Decode thread only.
  StreamDecoder decoder_;
  bool anchored_ = false;
  int64_t anchorPts_ = 0;
  std::chrono::steady_clock::time_point anchorWall_;
  DecodeStep step_ = DecodeStep::kFull;
  bool smallPane_ = false;
  LiveTime lastShow_{};
  std::chrono::nanoseconds paced_{0};  // waited for pictures to be due in this unit
  bool skipRequested_ = false;         // paced mode: a picture came later than the bound
  // The current period of the report.
  LiveTime periodStart_{};
  std::chrono::nanoseconds busy_{0};
  uint64_t skipsAtStart_ = 0, shownAtStart_ = 0, keysAtStart_ = 0;

  std::thread thread_;
};

}  // namespace tkl
