// The test picture of the media source as a stream source: frames are encoded on demand and
// their transport packets handed out seven at a time, each batch due at the time of the
// frame its first packet belongs to.
#include <cstring>
#include <vector>

#include "tools/dvr_sim/stream_source.h"
#include "tools/mediasource/media_source.h"

namespace dvrsim {

namespace {

class PictureSource : public StreamSource {
 public:
  explicit PictureSource(std::unique_ptr<mediasource::MediaSource> source)
      : source_(std::move(source)) {}

  const uint8_t* Header() const override { return source_->Header().data(); }

  int NextPackets(uint8_t* out, int maxPackets, std::chrono::microseconds* due) override {
    // Encode until enough packets are waiting (a frame may yield none while the encoder
    // holds it back).
    for (int guard = 0; Waiting() < static_cast<size_t>(maxPackets) && guard < 16; ++guard) {
      const int64_t frame = source_->FramesProduced();
      if (!source_->NextFrame([&](const uint8_t* data, size_t size) {
            bytes_.insert(bytes_.end(), data, data + size);
            frames_.insert(frames_.end(), size / kTsPacketSize, frame);
          }))
        break;
    }
    const int packets = static_cast<int>(std::min<size_t>(Waiting(), maxPackets));
    if (packets == 0) return 0;
    const int fps = source_->Config().fps;
    *due = std::chrono::microseconds(frames_[next_] * 1000000 / fps);
    std::memcpy(out, bytes_.data() + next_ * kTsPacketSize, packets * kTsPacketSize);
    next_ += packets;
    // Drop what has been handed out once it is a good part of the buffer.
    if (next_ > 4096) {
      bytes_.erase(bytes_.begin(), bytes_.begin() + next_ * kTsPacketSize);
      frames_.erase(frames_.begin(), frames_.begin() + next_);
      next_ = 0;
    }
    return packets;
  }

  void SetView(int pan, int tilt, int zoom) override {
    source_->SetViewOffset(mediasource::ViewOffset{pan, tilt, zoom});
  }

 private:
  size_t Waiting() const { return frames_.size() - next_; }

  std::unique_ptr<mediasource::MediaSource> source_;
  std::vector<uint8_t> bytes_;   // whole packets
  std::vector<int64_t> frames_;  // the frame of each packet
  size_t next_ = 0;              // first packet not handed out
};

}  // namespace

std::unique_ptr<StreamSource> MakePictureSource(int channel, const PictureOptions& options,
                                                std::string* error) {
  mediasource::SourceConfig config;
  config.channel = channel + 1;
  config.width = options.width;
  config.height = options.height;
  config.fps = options.fps;
  config.gopFrames = options.fps;
  config.bitrateKbps = static_cast<int>(options.bitsPerSecond / 1000);
  config.codec = options.codec;
  config.audio = options.tone ? mediasource::Audio::kAac : mediasource::Audio::kNone;
  auto source = mediasource::MediaSource::Create(config, error);
  if (!source) return nullptr;
  return std::make_unique<PictureSource>(std::move(source));
}

SourceFactory PictureSourceFactory(const PictureOptions& options) {
  return [options](int channel) { return MakePictureSource(channel, options); };
}

}  // namespace dvrsim
