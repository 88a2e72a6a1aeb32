// A master clock that players follow in synchronized playback: a time in milliseconds that
// stands still or runs at a rate from the moment it was set. Whoever follows it is told of
// every change (seek, play, pause, rate), so that a paused clock moved by a step is followed
// at once. Thread-safe; clocks are handed out by number like players.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace tkl {

class ClockListener {
 public:
  virtual ~ClockListener() = default;
  // Called on the thread that changed the clock; must not call back into the clock.
  virtual void ClockChanged() = 0;
};

class SyncClock {
 public:
  using Steady = std::chrono::steady_clock;

  struct State {
    int64_t atUs = 0;  // clock time at `anchor`
    Steady::time_point anchor;
    double rate = 1.0;
    bool running = false;
    uint64_t generation = 0;  // counts the changes

    int64_t ReadUs(Steady::time_point now) const;
    // The steady time at which the clock reads `clockUs`; only for a running clock.
    Steady::time_point When(int64_t clockUs) const;
  };

  void Set(int64_t ms, double rate, bool running);
  State Read() const;
  int64_t NowMs() const;

  void AddListener(ClockListener* listener);
  void RemoveListener(ClockListener* listener);

 private:
  mutable std::mutex mu_;
  State state_;
  std::mutex listenersMu_;  // taken without mu_; listeners may lock their own state inside
  std::vector<ClockListener*> listeners_;
};

// The process-wide table of clocks (handles count up from 1, never reused).
int32_t CreateClock();
std::shared_ptr<SyncClock> FindClock(int32_t handle);
bool ReleaseClock(int32_t handle);

}  // namespace tkl
