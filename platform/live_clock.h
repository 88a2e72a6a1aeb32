// The monotonic clock of the live path (arrival stamps of stream data, the delay bound, the
// load periods of the media library), settable for tests. One per process: the platform
// layer is a shared library, so the media library and the tests see the same clock.
#pragma once

#include <chrono>

namespace platform {

// steady_clock, or the fake time while one is set.
std::chrono::steady_clock::time_point LiveNow();

// While set, LiveNow reports this time, moved only by AdvanceFakeLiveClock. Thread-safe.
void SetFakeLiveClock(std::chrono::steady_clock::time_point t);
void AdvanceFakeLiveClock(std::chrono::nanoseconds by);
void UseRealLiveClock();

}  // namespace platform
