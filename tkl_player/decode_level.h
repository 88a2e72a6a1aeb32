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

  // A picture later than `behind` skips more; key frames only once one is later than
  // `keysBehind` with the pictures others refer to. With `persist`, only pictures late for
  // that long without one in time between do (a single late picture is let pass).
  DecodeLevel() = default;
  DecodeLevel(Clock::duration behind, Clock::duration keysBehind,
              Clock::duration persist = Clock::duration::zero())
      : behind_(behind), keysBehind_(keysBehind), persist_(persist) {}

  // A new speed, direction or position: every picture again.
  void Reset(Clock::time_point now);
  // A picture was due at `due` and ready at `now` (before `due`: the session waits).
  void Picture(Clock::time_point due, Clock::time_point now);
  int Level() const { return level_; }
  void SetPersist(Clock::duration persist) { persist_ = persist; }
  // A level once reached is held until Reset (no attempts at less skipping).
  void SetHold(bool hold) { hold_ = hold; }

 private:
  void Change(int level, Clock::time_point now);

  Clock::duration behind_ = std::chrono::milliseconds(250);
  Clock::duration keysBehind_ = std::chrono::milliseconds(250);
  Clock::duration persist_ = Clock::duration::zero();
  bool hold_ = false;
  Clock::time_point lateSince_{};  // the first of the late pictures since the last in time
  int level_ = kEveryFrame;
  Clock::time_point changed_{};
  Clock::time_point lastDown_{};
  Clock::duration backoff_ = std::chrono::seconds(2);
  Clock::time_point windowStart_{};
  Clock::duration spare_{};
};

}  // namespace tkl
