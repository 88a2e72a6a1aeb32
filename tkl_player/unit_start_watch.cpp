#include "tkl_player/unit_start_watch.h"

#include <algorithm>

namespace tkl {
namespace {

constexpr size_t kPacket = 188;
constexpr uint8_t kSync = 0x47;

}  // namespace

bool UnitStartWatch::Completes(const uint8_t* data, size_t size) {
  bool wake = false;
  size_t i = 0;
  while (i < size) {
    if (phase_ == 0 && data[i] != kSync) {
      // Off the grid: look for the next sync byte, and let the decoder see what came.
      wake = true;
      ++i;
      continue;
    }
    // The second byte of the packet holds the unit start flag.
    if (phase_ <= 1 && i + 1 - phase_ < size) unitStart_ = (data[i + 1 - phase_] & 0x40) != 0;
    const size_t take = std::min(size - i, kPacket - phase_);
    phase_ += take;
    i += take;
    if (phase_ == kPacket) {
      wake = wake || unitStart_;
      phase_ = 0;
      unitStart_ = false;
    }
  }
  return wake;
}

}  // namespace tkl
