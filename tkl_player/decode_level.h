// How much of the stream a pane decodes to keep the chosen speed: every picture; only the
// pictures others refer to; or key frames only. A pane that falls behind its clock skips
// more; one that has time to spare tries less skipping again, waiting longer after each
// attempt that failed. Pure logic over the times the session reports (tests drive it with
// made-up times).
#pragma once

#include <chrono>

namespace tkl {

class DecodeLevel {
 public:
  using Clock = std::chrono::steady_clock;
  enum : int { kEveryFrame = 0, kReferenceFrames = 1, kKeyFrames = 2 };

  // A new speed, direction or position: every picture again.
  void Reset(Clock::time_point now);
  // A picture was due at `due` and ready at `now` (before `due`: the session waits).
  void Picture(Clock::time_point due, Clock::time_point now);
  int Level() const { return level_; }

 private:
  void Change(int level, Clock::time_point now);

  int level_ = kEveryFrame;
  Clock::time_point changed_{};
  Clock::time_point lastDown_{};
  Clock::duration backoff_ = std::chrono::seconds(2);
  Clock::time_point windowStart_{};
  Clock::duration spare_{};
};

}  // namespace tkl
