/*
 * Keeps two rolling records, both fed by OnShown. A ring of the last 256 show times is counted
 * back from the newest to give the rate. Thirty buckets, one per second and indexed by the second
 * modulo 30, each hold the largest delay of that second. A bucket is reset when its second comes
 * round again, and readers skip buckets whose second is outside the window.
 */
#include "tkl_player/live_meter.h"

#include <algorithm>

namespace tkl {

int64_t LiveMeter::Second(LiveTime t) {
  return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
}

void LiveMeter::OnShown(LiveTime now, std::chrono::microseconds delay) {
  shows_[showCount_ % shows_.size()] = now;
  ++showCount_;
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(delay).count();
  lastDelayMs_ = static_cast<int32_t>(std::clamp<int64_t>(ms, 0, INT32_MAX));
  const int64_t s = Second(now);
  // The modulo is made non-negative for times before the epoch: second -7 gives ((-7 % 30) + 30) %
  // 30 = 23.
  Bucket& b = buckets_[static_cast<size_t>(((s % kDelayWindowSeconds) + kDelayWindowSeconds) %
                                           kDelayWindowSeconds)];
  // A bucket left over from 30 or more seconds ago is emptied before this second's delay goes in.
  if (b.second != s) b = Bucket{s, -1};
  b.maxDelayMs = std::max(b.maxDelayMs, lastDelayMs_);
}

double LiveMeter::PicturesPerSecond(LiveTime now) const {
  const size_t kept = std::min(showCount_, shows_.size());
  size_t recent = 0;
  for (size_t i = 0; i < kept; ++i) {
    const LiveTime t = shows_[(showCount_ - 1 - i) % shows_.size()];
    if (now - t >= kRateWindow) break;  // newest first: the rest are older
    ++recent;
  }
  // The count is divided by the whole two-second window, even when fewer than two seconds of
  // pictures have been shown.
  return static_cast<double>(recent) / std::chrono::duration<double>(kRateWindow).count();
}

int32_t LiveMeter::MaxDelayMs(LiveTime now) const {
  const int64_t s = Second(now);
  int32_t largest = -1;
  for (const Bucket& b : buckets_)
    if (b.second > s - kDelayWindowSeconds && b.second <= s)
      largest = std::max(largest, b.maxDelayMs);
  return largest;
}

}  // namespace tkl
