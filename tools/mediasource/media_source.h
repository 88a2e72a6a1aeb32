// A source of DVR streams: the 1024-byte stream header, then an MPEG transport stream with
// H.264 or H.265 video (from the generated test picture or from a video file) and optionally a
// generated tone as AAC or MP2. The DVR simulator serves it and tests make their media with
// it. Output comes frame by frame in whole 188-byte packets; RunPaced paces it in real time
// (or any speed) and WriteRecording writes a recording file.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "common/stream_header.h"
#include "tools/mediasource/test_picture.h"

namespace mediasource {

enum class Audio { kNone, kAac, kMp2 };

struct SourceConfig {
  int channel = 1;  // shown in the picture
  int width = 352;  // CIF by default; 704 x 576 (D1) for benchmarks
  int height = 288;
  int fps = 25;
  int gopFrames = 25;   // a key frame every gopFrames frames, exactly
  int bitrateKbps = 0;  // 0 = constant quality
  common::VideoCodec codec = common::VideoCodec::kH264;
  Audio audio = Audio::kNone;
  int sampleRate = 16000;  // of the tone
  int toneHz = 0;          // 0 = a pitch that depends on the channel
  std::string inputPath;   // a video file to take the pictures from instead of the pattern
  bool loopInput = true;   // start the file again at its end
  int64_t startFrame = 0;  // frame number of the first picture (the clock starts there)
};

class MediaSource {
 public:
  using Sink = std::function<void(const uint8_t* data, size_t size)>;

  // Null on failure, with the reason (FFmpeg's error text where there is one) in `error`.
  static std::unique_ptr<MediaSource> Create(const SourceConfig& config, std::string* error);
  ~MediaSource();
  MediaSource(const MediaSource&) = delete;
  MediaSource& operator=(const MediaSource&) = delete;

  const common::StreamHeaderBytes& Header() const { return header_; }
  const common::StreamInfo& Info() const { return info_; }
  const SourceConfig& Config() const { return config_; }

  // Encodes the next frame with the sound of its period and hands the transport stream
  // bytes to `sink` (whole packets; nothing for a frame the encoder holds back). False at
  // the end of a file input that does not loop, or on an error.
  bool NextFrame(const Sink& sink);
  int64_t FramesProduced() const { return produced_; }
  // End of the stream: what the encoders still hold, then the muxer's last bytes.
  void Finish(const Sink& sink);

  // Camera control of the test picture; thread-safe, applies from the next frame.
  void SetViewOffset(const ViewOffset& view);
  void MoveView(int dx, int dy, int dzoom);
  ViewOffset View() const;

 private:
  class Impl;
  explicit MediaSource(const SourceConfig& config);

  SourceConfig config_;
  common::StreamInfo info_;
  common::StreamHeaderBytes header_{};
  std::unique_ptr<Impl> impl_;
  int64_t produced_ = 0;
  std::atomic<int> viewX_{0}, viewY_{0}, viewZoom_{0};
};

struct PaceOptions {
  double seconds = 0;  // stream time to produce; 0 = until stopped or the input ends
  double speed = 1.0;  // 1 = real time, 2 = twice as fast, 0 = as fast as possible
};

// Produces frames against the steady clock; returns the number of frames produced when the
// duration is reached, `stop` is set, or the input ends. The sink gets the stream body only
// (the caller sends Header() first).
int64_t RunPaced(MediaSource& source, const PaceOptions& pace, const MediaSource::Sink& sink,
                 const std::atomic<bool>* stop = nullptr);

// Writes a recording file: the header, then `seconds` of stream, as fast as possible.
bool WriteRecording(const SourceConfig& config, double seconds, const std::filesystem::path& path,
                    std::string* error);

}  // namespace mediasource
