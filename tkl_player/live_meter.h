// The operator's view of a live pane: pictures shown per second over the last two seconds,
// the delay of the last picture shown and the largest delay in the last 30 seconds. Written
// by the stream's decode thread; the stream session guards it with its lock.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>

#include "tkl_player/live_governor.h"

namespace tkl {

class LiveMeter {
 public:
  static constexpr std::chrono::seconds kRateWindow{2};
  static constexpr int kDelayWindowSeconds = 30;

  // A picture went to the window `delay` after its last bytes arrived.
  void OnShown(LiveTime now, std::chrono::microseconds delay);

  double PicturesPerSecond(LiveTime now) const;
  // -1 when no picture has been shown (in the last 30 s for the largest).
  int32_t LastDelayMs() const { return lastDelayMs_; }
  int32_t MaxDelayMs(LiveTime now) const;

 private:
  static int64_t Second(LiveTime t);

  // The times of the last pictures shown (enough for 120 pictures a second).
  std::array<LiveTime, 256> shows_{};
  size_t showCount_ = 0;
  struct Bucket {
    int64_t second = INT64_MIN;
    int32_t maxDelayMs = -1;
  };
  std::array<Bucket, kDelayWindowSeconds> buckets_{};
  int32_t lastDelayMs_ = -1;
};

}  // namespace tkl
