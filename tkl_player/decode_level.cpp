#include "tkl_player/decode_level.h"

#include <algorithm>

namespace tkl {
namespace {

using namespace std::chrono_literals;

// After a change, lateness needs this long to show the new level's effect.
constexpr auto kSettle = 500ms;
// A step down that is undone within this time counted as a failure: wait longer next time.
constexpr auto kFailedDown = 3s;
constexpr auto kFirstBackoff = 2s;
constexpr auto kMaxBackoff = 32s;
// Less skipping is tried when at least this share of the time was spent waiting.
constexpr double kSpareShare = 0.5;

}  // namespace

void DecodeLevel::Reset(Clock::time_point now) {
  level_ = kEveryFrame;
  lateSince_ = Clock::time_point{};
  backoff_ = kFirstBackoff;
  changed_ = now;
  lastDown_ = Clock::time_point{};
  windowStart_ = now;
  spare_ = Clock::duration::zero();
}

void DecodeLevel::Change(int level, Clock::time_point now) {
  level_ = level;
  lateSince_ = Clock::time_point{};
  changed_ = now;
  windowStart_ = now;
  spare_ = Clock::duration::zero();
}

void DecodeLevel::Picture(Clock::time_point due, Clock::time_point now) {
  if (now - due > (level_ == kReferenceFrames ? keysBehind_ : behind_)) {
    if (lateSince_ == Clock::time_point{}) lateSince_ = now;
    if (level_ < kKeyFrames && now - changed_ > kSettle && now - lateSince_ >= persist_) {
      if (lastDown_ != Clock::time_point{} && now - lastDown_ < kFailedDown)
        backoff_ = std::min<Clock::duration>(backoff_ * 2, kMaxBackoff);
      Change(level_ + 1, now);
    }
    return;
  }
  lateSince_ = Clock::time_point{};
  if (due > now) spare_ += due - now;
  const auto window = now - windowStart_;
  if (!hold_ && level_ > kEveryFrame && now - changed_ >= backoff_ && window >= 1s) {
    const double share = std::chrono::duration<double>(spare_).count() /
                         std::chrono::duration<double>(window).count();
    if (share >= kSpareShare) {
      lastDown_ = now;
      Change(level_ - 1, now);
    } else {
      windowStart_ = now;
      spare_ = Clock::duration::zero();
    }
  }
}

}  // namespace tkl
