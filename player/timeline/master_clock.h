// The master clock of the timeline: the time of the day (milliseconds since 00:00) that every
// pane follows. It stands still or runs at a rate, counted from a monotonic time source that
// tests replace with a manual one, so minutes pass without waiting.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

namespace timeline {

class TimeSource {
 public:
  virtual ~TimeSource() = default;
  // Microseconds of a monotonic clock.
  virtual int64_t NowUs() const = 0;
};

// The process's steady clock.
const TimeSource& SteadyTime();

// A clock for tests: moves only when told. Thread-safe.
class ManualTime : public TimeSource {
 public:
  int64_t NowUs() const override { return us_.load(); }
  void Advance(int64_t us) { us_.fetch_add(us); }

 private:
  std::atomic<int64_t> us_{1'000'000};
};

// What the clock does from a moment on: at monotonic time `anchorUs` it reads `atUs` and
// advances at `rate` while running.
struct ClockState {
  int64_t atUs = 0;
  int64_t anchorUs = 0;
  double rate = 1.0;
  bool running = false;

  int64_t ReadUs(int64_t nowUs) const;
};

// Thread-safe; the UI thread sets it, panes and tests read it.
class MasterClock {
 public:
  explicit MasterClock(const TimeSource& time = SteadyTime()) : time_(time) {}

  int64_t NowMs() const;
  ClockState State() const;
  bool Running() const;
  double Rate() const;
  const TimeSource& Time() const { return time_; }

  void Seek(int64_t ms);
  void SetRunning(bool running);
  void SetRate(double rate);

 private:
  void Rebase();  // mu_ held: the state from now on

  const TimeSource& time_;
  mutable std::mutex mu_;
  ClockState state_;
};

}  // namespace timeline
