/*
 * Keeps an optional fake time in one atomic; LiveNow returns it when set, and the real steady
 * clock otherwise.
 */
#include "platform/live_clock.h"

#include <atomic>

namespace platform {
namespace {

// Nanoseconds since the steady clock's epoch; kReal while no fake time is set.
constexpr int64_t kReal = INT64_MIN;
std::atomic<int64_t> g_fakeNs{kReal};

}  // namespace

std::chrono::steady_clock::time_point LiveNow() {
  const int64_t ns = g_fakeNs.load(std::memory_order_acquire);
  if (ns == kReal) return std::chrono::steady_clock::now();
  return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(ns));
}

void SetFakeLiveClock(std::chrono::steady_clock::time_point t) {
  g_fakeNs.store(std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count(),
                 std::memory_order_release);
}

void AdvanceFakeLiveClock(std::chrono::nanoseconds by) {
  int64_t ns = g_fakeNs.load(std::memory_order_acquire);
  // Adds atomically, and does nothing while the real clock is in use. A failed exchange reloads
  // ns, so a concurrent switch to the real clock ends the loop. Set 1000 ns, advance 250 ns:
  // LiveNow reports 1250 ns.
  while (ns != kReal && !g_fakeNs.compare_exchange_weak(ns, ns + by.count())) {
  }
}

void UseRealLiveClock() {
  g_fakeNs.store(kReal, std::memory_order_release);
}

}  // namespace platform
