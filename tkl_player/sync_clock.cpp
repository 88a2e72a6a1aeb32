/*
 * Each clock is a snapshot (clock time at an anchor instant, rate, running flag, change count)
 * guarded by one mutex. Read copies the snapshot, so callers work out times from it without
 * holding the lock. Set replaces the snapshot, releases that mutex, and only then calls the
 * listeners under their own mutex. Clocks live in a process-wide table keyed by handle and are
 * handed out as shared pointers.
 */
#include "tkl_player/sync_clock.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace tkl {

int64_t SyncClock::State::ReadUs(Steady::time_point now) const {
  // A stopped clock reads atUs whatever `now` is; a running one adds the steady time since the
  // anchor scaled by the rate, e.g. atUs 5,000,000 at rate 2.0, 1,500 µs later, reads 5,003,000.
  if (!running) return atUs;
  const auto us = std::chrono::duration_cast<std::chrono::microseconds>(now - anchor).count();
  return atUs + std::llround(static_cast<double>(us) * rate);
}

SyncClock::Steady::time_point SyncClock::State::When(int64_t clockUs) const {
  // The rate is floored at 1e-6 so a zero or negative rate cannot divide by zero; the ceiling
  // keeps the returned instant from falling before the clock reaches clockUs.
  const double us = static_cast<double>(clockUs - atUs) / std::max(rate, 1e-6);
  return anchor + std::chrono::microseconds(std::llround(std::ceil(us)));
}

void SyncClock::Set(int64_t ms, double rate, bool running) {
  {
    std::lock_guard lock(mu_);
    state_.atUs = ms * 1000;
    state_.anchor = Steady::now();
    state_.rate = rate;
    state_.running = running;
    ++state_.generation;
  }
  std::lock_guard lock(listenersMu_);
  for (ClockListener* l : listeners_) l->ClockChanged();
}

SyncClock::State SyncClock::Read() const {
  std::lock_guard lock(mu_);
  return state_;
}

int64_t SyncClock::NowMs() const {
  const int64_t us = Read().ReadUs(Steady::now());
  // Rounds toward negative infinity, so -1,500 µs reads -2 ms, not -1.
  return us >= 0 ? us / 1000 : -((-us + 999) / 1000);
}

void SyncClock::AddListener(ClockListener* listener) {
  std::lock_guard lock(listenersMu_);
  listeners_.push_back(listener);
}

void SyncClock::RemoveListener(ClockListener* listener) {
  std::lock_guard lock(listenersMu_);
  std::erase(listeners_, listener);
}

namespace {
std::mutex tableMu;
std::map<int32_t, std::shared_ptr<SyncClock>>& Table() {
  // Allocated once and never freed, so the table stays usable while static objects are being
  // destroyed.
  static auto* table = new std::map<int32_t, std::shared_ptr<SyncClock>>;
  return *table;
}
int32_t nextHandle = 1;
}  // namespace

int32_t CreateClock() {
  std::lock_guard lock(tableMu);
  // After the last handle below INT32_MAX has been given out, every further call returns -1.
  if (nextHandle == INT32_MAX) return -1;
  const int32_t h = nextHandle++;
  Table()[h] = std::make_shared<SyncClock>();
  return h;
}

std::shared_ptr<SyncClock> FindClock(int32_t handle) {
  std::lock_guard lock(tableMu);
  const auto it = Table().find(handle);
  // The shared pointer keeps a clock alive for a caller that holds it even after ReleaseClock
  // removes it from the table.
  return it == Table().end() ? nullptr : it->second;
}

bool ReleaseClock(int32_t handle) {
  std::lock_guard lock(tableMu);
  return Table().erase(handle) > 0;
}

}  // namespace tkl
