/*
 * Holds the clock as a reading at an anchor moment plus the source time elapsed since, scaled by
 * the rate. Every change is made under mu_, and SetRunning and SetRate first fold the time elapsed
 * so far into the reading, so the clock does not jump when they run.
 */
#include "player/timeline/master_clock.h"

#include <chrono>
#include <cmath>

namespace timeline {

namespace {
class Steady : public TimeSource {
 public:
  int64_t NowUs() const override {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
};
}  // namespace

const TimeSource& SteadyTime() {
  static const Steady steady;
  return steady;
}

int64_t ClockState::ReadUs(int64_t nowUs) const {
  if (!running) return atUs;
  // Example: atUs 5,000,000, anchorUs 1,000,000, now 3,000,000 and rate 2 read 9,000,000.
  return atUs + std::llround(static_cast<double>(nowUs - anchorUs) * rate);
}

int64_t MasterClock::NowMs() const {
  // Floor division: -1,500 us reads -2 ms, 1,500 us reads 1 ms.
  const int64_t us = State().ReadUs(time_.NowUs());
  // Floor: the clock reads a frame's time only once that time has come.
  return us >= 0 ? us / 1000 : -((-us + 999) / 1000);
}

ClockState MasterClock::State() const {
  std::lock_guard lock(mu_);
  return state_;
}

bool MasterClock::Running() const {
  std::lock_guard lock(mu_);
  return state_.running;
}

double MasterClock::Rate() const {
  std::lock_guard lock(mu_);
  return state_.rate;
}

void MasterClock::Rebase() {
  const int64_t now = time_.NowUs();
  state_.atUs = state_.ReadUs(now);
  state_.anchorUs = now;
}

void MasterClock::Seek(int64_t ms) {
  std::lock_guard lock(mu_);
  // Seek keeps the running flag and the rate.
  state_.anchorUs = time_.NowUs();
  state_.atUs = ms * 1000;
}

void MasterClock::SetRunning(bool running) {
  std::lock_guard lock(mu_);
  Rebase();
  state_.running = running;
}

void MasterClock::SetRate(double rate) {
  std::lock_guard lock(mu_);
  Rebase();
  state_.rate = rate;
}

}  // namespace timeline
