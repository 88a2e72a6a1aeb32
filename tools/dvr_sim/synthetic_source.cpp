/*
 * Generates a never-ending stream of null transport packets at a fixed bit rate, each marked with
 * the channel and its running number, behind a 1024-byte marked header.
 */
#include <cstring>

#include "tools/dvr_sim/stream_source.h"

namespace dvrsim {

namespace {

class SyntheticSource : public StreamSource {
 public:
  SyntheticSource(int channel, int64_t bitsPerSecond)
      : channel_(channel), bitsPerSecond_(bitsPerSecond > 0 ? bitsPerSecond : 1) {
    std::memset(header_, 0, sizeof header_);
    std::memcpy(header_, "DVRSIM-SYNTHETIC", 16);
    header_[16] = static_cast<uint8_t>(channel);
    // The rest follows a pattern, so that a header that went wrong in transit shows.
    for (int i = 32; i < 1024; ++i) header_[i] = static_cast<uint8_t>(i * 7 + channel);
  }

  const uint8_t* Header() const override { return header_; }

  int NextPackets(uint8_t* out, int maxPackets, std::chrono::microseconds* due) override {
    *due = std::chrono::microseconds(sent_ * kTsPacketSize * 8 * 1000000 / bitsPerSecond_);
    for (int i = 0; i < maxPackets; ++i) {
      uint8_t* p = out + i * kTsPacketSize;
      p[0] = 0x47;
      p[1] = 0x1F;
      p[2] = 0xFF;
      // Payload only, with the low four bits of the packet number as continuity counter.
      p[3] = static_cast<uint8_t>(0x10 | (sent_ & 0x0F));
      p[4] = static_cast<uint8_t>(channel_);
      // Bytes 5 to 12 hold the packet number, least significant byte first.
      for (int b = 0; b < 8; ++b) p[5 + b] = static_cast<uint8_t>(sent_ >> (8 * b));
      std::memset(p + 13, static_cast<int>(sent_ & 0xFF), kTsPacketSize - 13);
      ++sent_;
    }
    return maxPackets;
  }

 private:
  int channel_;
  int64_t bitsPerSecond_;
  int64_t sent_ = 0;
  uint8_t header_[1024];
};

}  // namespace

std::unique_ptr<StreamSource> MakeSyntheticSource(int channel, int64_t bitsPerSecond) {
  return std::make_unique<SyntheticSource>(channel, bitsPerSecond);
}

}  // namespace dvrsim
