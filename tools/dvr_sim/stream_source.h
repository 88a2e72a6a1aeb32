// Where a simulated DVR channel gets its stream: a 1024-byte stream header and whole MPEG-TS
// packets, each batch with the time (from the start of the stream) at which it is due, so
// that the server can pace it in real time.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "common/stream_header.h"

namespace dvrsim {

constexpr int kTsPacketSize = 188;
constexpr int kPacketsPerDatagram = 7;

class StreamSource {
 public:
  virtual ~StreamSource() = default;
  // The header announced to clients; 1024 bytes, valid for the source's life.
  virtual const uint8_t* Header() const = 0;
  // Writes up to maxPackets whole transport packets to out and returns their count (0 at the
  // end of a finite source); *due is when the first of them is due, from the stream's start.
  virtual int NextPackets(uint8_t* out, int maxPackets, std::chrono::microseconds* due) = 0;
  // The camera's view: pan and tilt offsets in pixels of the picture, zoom in steps (0 = the
  // whole picture). Sources that draw a picture follow it.
  virtual void SetView(int pan, int tilt, int zoom) {}
};

// Makes the source of channel k (0-based) for one session; null when it cannot.
using SourceFactory = std::function<std::unique_ptr<StreamSource>(int channel)>;

// Null transport packets (PID 0x1FFF) at `bitsPerSecond`, each carrying the channel and a
// running packet number; the header is a marked block that no decoder accepts. Costs next
// to nothing to produce, for load tests of the receiving side and tests with a player double.
std::unique_ptr<StreamSource> MakeSyntheticSource(int channel, int64_t bitsPerSecond);

// The media source's generated test picture (H.264, with the channel number and a running
// clock in it; optionally a tone), paced by the frame rate. The camera codes pan, tilt and
// zoom the picture. `bitsPerSecond` 0 = constant quality. Null (with the reason in `error`)
// when the encoder cannot be set up.
struct PictureOptions {
  int width = 352;
  int height = 288;
  int fps = 25;
  int64_t bitsPerSecond = 0;
  bool tone = false;
  common::VideoCodec codec = common::VideoCodec::kH264;
};
std::unique_ptr<StreamSource> MakePictureSource(int channel, const PictureOptions& options,
                                                std::string* error = nullptr);
SourceFactory PictureSourceFactory(const PictureOptions& options);

}  // namespace dvrsim
