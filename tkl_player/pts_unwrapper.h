// Turns 33-bit MPEG timestamps (90 kHz) into a continuous count across the wrap.
#pragma once

#include <cstdint>

#include "tkl_player/ts_demuxer.h"

namespace tkl {

class PtsUnwrapper {
 public:
  int64_t operator()(int64_t pts) {
    if (pts == kNoPts) return kNoPts;
    constexpr int64_t kWrap = int64_t{1} << 33;
    if (have_) {
      const int64_t d = pts - lastRaw_;
      if (d < -kWrap / 2) offset_ += kWrap;
      if (d > kWrap / 2) offset_ -= kWrap;
    }
    have_ = true;
    lastRaw_ = pts;
    return pts + offset_;
  }
  void Reset() { have_ = false, offset_ = 0; }

 private:
  bool have_ = false;
  int64_t lastRaw_ = 0;
  int64_t offset_ = 0;
};

}  // namespace tkl
