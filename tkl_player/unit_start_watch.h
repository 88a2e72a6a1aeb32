// Watches the transport stream bytes handed to a live stream for packets that start a unit
// (payload_unit_start_indicator). The demuxer finishes a unit only when the next one starts,
// so the decode thread has nothing new to do until such a packet is complete: waking it for
// every datagram in between only costs a thread switch. Keeps the packet grid across chunks
// of any size; where the grid is lost (not a sync byte where one is due), it says so, and the
// caller wakes the thread anyway.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tkl {

class UnitStartWatch {
 public:
  // True when `data` completes a packet that starts a unit, or leaves the grid in doubt.
  bool Completes(const uint8_t* data, size_t size);

 private:
  size_t phase_ = 0;        // bytes of the current packet seen so far
  bool unitStart_ = false;  // the current packet starts a unit (known from its second byte)
};

}  // namespace tkl
