#include "tkl_player/decode_threads.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <thread>

namespace tkl {
namespace {

std::atomic<int> gBusy{0};
// Beyond four, frame threads add more delay than speed for one D1 or 1080p stream.
constexpr int kMaxFrameThreads = 4;

}  // namespace

void DecodeActivity::Set(bool busy) {
  if (busy == busy_) return;
  busy_ = busy;
  gBusy.fetch_add(busy ? 1 : -1);
}

int FileDecodeThreads() {
#if defined(__SANITIZE_THREAD__)
  // FFmpeg's frame threads hand pictures over with atomics that ThreadSanitizer cannot see
  // in the uninstrumented library; it would report every picture.
  return 1;
#endif
  // A fixed count for every session, for measuring the choice (bench/player/trick.sh).
  static const int forced = [] {
    const char* v = std::getenv("TELVISTA_FILE_DECODE_THREADS");
    return v != nullptr ? std::clamp(std::atoi(v), 0, 16) : 0;
  }();
  if (forced > 0) return forced;
  if (gBusy.load() > 1) return 1;
  const int cores = static_cast<int>(std::thread::hardware_concurrency());
  return std::clamp(cores, 1, kMaxFrameThreads);
}

int BusyFileSessions() {
  return gBusy.load();
}

}  // namespace tkl
