/*
 * Ties the encoders, the muxer and the picture sources into one stream. Create checks the
 * configuration, opens the optional file input, the video encoder, the optional tone encoder and
 * the muxer, and builds the stream header from the resulting StreamInfo. NextFrame fills the
 * encoder's picture from the file or the test pattern, encodes it with the audio of its period,
 * and hands the muxed bytes it collects to the sink; Finish drains both encoders the same way.
 * RunPaced calls NextFrame on a steady-clock schedule, and WriteRecording runs it at full speed
 * after writing the header.
 */
#include "tools/mediasource/media_source.h"

#include <chrono>
#include <cmath>
#include <fstream>
#include <thread>
#include <vector>

#include "tools/mediasource/ffmpeg_encode.h"
#include "tools/mediasource/file_pictures.h"

namespace mediasource {

// Keeps the FFmpeg types out of the public header; members are destroyed in reverse order, so the
// file input goes first and the video encoder last.
class MediaSource::Impl {
 public:
  VideoEncoder video;
  std::unique_ptr<AudioEncoder> audio;
  TsMuxer mux;
  std::unique_ptr<FilePictures> file;
};

MediaSource::MediaSource(const SourceConfig& config) : config_(config) {}
MediaSource::~MediaSource() = default;

std::unique_ptr<MediaSource> MediaSource::Create(const SourceConfig& config, std::string* error) {
  std::string why;
  std::unique_ptr<MediaSource> s(new MediaSource(config));
  SourceConfig& c = s->config_;
  // The even sizes suit the half-resolution chroma planes of YUV 4:2:0; for example, 352 x 288
  // passes and 351 x 288 does not.
  if (c.width < 16 || c.height < 16 || c.width % 2 || c.height % 2 || c.fps < 1 || c.fps > 120 ||
      c.gopFrames < 1) {
    if (error) *error = "bad picture size, frame rate or key frame interval";
    return nullptr;
  }
  // A tone of zero or less gets a pitch from the channel: channel 1 gives 385 Hz, and channel 17
  // gives the same as channel 1.
  if (c.toneHz <= 0) c.toneHz = 330 + 55 * (c.channel % 16);

  auto impl = std::make_unique<Impl>();
  if (!c.inputPath.empty()) {
    impl->file = FilePictures::Open(c.inputPath, c.width, c.height, c.loopInput, &why);
    if (!impl->file) {
      if (error) *error = why;
      return nullptr;
    }
  }
  // The chain stops at the first failing step, leaving its reason in `why`. Audio is opened only
  // when it was requested; otherwise the muxer gets a null audio context.
  if (!impl->video.Open(c, &why) ||
      (c.audio != Audio::kNone &&
       !(impl->audio = AudioEncoder::Open(c.audio, c.sampleRate, c.toneHz, &why))) ||
      !impl->mux.Open(impl->video.Context(), impl->audio ? impl->audio->Context() : nullptr,
                      &why)) {
    if (error) *error = why;
    return nullptr;
  }
  // impl_ is set only after every part has opened, so any source that Create returns has all that
  // NextFrame uses.
  s->impl_ = std::move(impl);

  common::StreamInfo& info = s->info_;
  info.videoCodec = c.codec;
  info.width = static_cast<uint32_t>(c.width);
  info.height = static_cast<uint32_t>(c.height);
  info.frameRateNum = static_cast<uint32_t>(c.fps);
  info.frameRateDen = 1;
  info.audioCodec = c.audio == Audio::kAac   ? common::AudioCodec::kAac
                    : c.audio == Audio::kMp2 ? common::AudioCodec::kMp2
                                             : common::AudioCodec::kNone;
  info.sampleRate = info.HasAudio() ? static_cast<uint32_t>(c.sampleRate) : 0;
  info.channels = info.HasAudio() ? 1 : 0;
  s->header_ = common::BuildStreamHeader(info);
  return s;
}

bool MediaSource::NextFrame(const Sink& sink) {
  Impl& m = *impl_;
  const int64_t n = produced_;
  AVFrame* picture = m.video.Picture();
  if (m.file) {
    if (!m.file->Next(picture)) return false;
  } else {
    // The pattern's clock uses startFrame + n, so a source can begin partway along the timeline.
    // The view is read afresh for each frame, so camera moves from other threads appear on the
    // next picture.
    DrawTestPicture(picture, config_.channel, config_.startFrame + n, config_.fps, View());
  }
  std::vector<uint8_t> out;
  m.mux.SetOutput(&out);
  bool ok = m.video.Encode(n, [&](AVPacket* p) { return m.mux.WriteVideo(p); });
  // The sound up to the end of this frame's period.
  if (ok && m.audio) {
    // Audio is encoded up to the end of frame n's period, in samples: at 16000 Hz and 25 fps,
    // frame 0 runs up to 640 and frame 1 up to 1280.
    const int64_t until = (n + 1) * config_.sampleRate / config_.fps;
    ok = m.audio->EncodeUntil(until, [&](AVPacket* p) { return m.mux.WriteAudio(p); });
  }
  // Flush pushes this frame's muxed bytes into `out` before the output is detached; produced_
  // advances only on success, so a failed frame is not counted.
  ok = ok && m.mux.Flush();
  m.mux.SetOutput(nullptr);
  if (!ok) return false;
  ++produced_;
  if (!out.empty()) sink(out.data(), out.size());
  return true;
}

void MediaSource::Finish(const Sink& sink) {
  Impl& m = *impl_;
  std::vector<uint8_t> out;
  m.mux.SetOutput(&out);
  m.video.Drain([&](AVPacket* p) { return m.mux.WriteVideo(p); });
  if (m.audio) m.audio->Drain([&](AVPacket* p) { return m.mux.WriteAudio(p); });
  m.mux.Finish();
  m.mux.SetOutput(nullptr);
  if (!out.empty()) sink(out.data(), out.size());
}

void MediaSource::SetViewOffset(const ViewOffset& view) {
  viewX_.store(view.x);
  viewY_.store(view.y);
  viewZoom_.store(view.zoom);
}

void MediaSource::MoveView(int dx, int dy, int dzoom) {
  viewX_.fetch_add(dx);
  viewY_.fetch_add(dy);
  viewZoom_.fetch_add(dzoom);
}

ViewOffset MediaSource::View() const {
  return {viewX_.load(), viewY_.load(), viewZoom_.load()};
}

int64_t RunPaced(MediaSource& source, const PaceOptions& pace, const MediaSource::Sink& sink,
                 const std::atomic<bool>* stop) {
  using Clock = std::chrono::steady_clock;
  const int fps = source.Config().fps;
  // A duration becomes a frame count, so 2.5 s at 25 fps rounds to 63 frames; a duration of zero
  // or less means no limit.
  const int64_t limit = pace.seconds > 0 ? std::llround(pace.seconds * fps) : -1;
  const auto start = Clock::now();
  int64_t frames = 0;
  while ((limit < 0 || frames < limit) && !(stop && stop->load())) {
    if (pace.speed > 0) {
      // Frame k falls due at k/(fps*speed) seconds after the start, so encoding time does not add
      // drift; at 25 fps and speed 2, frame 10 is due at 200 ms.
      const auto due = start + std::chrono::microseconds(std::llround(static_cast<double>(frames) *
                                                                      1e6 / fps / pace.speed));
      // Sleep in short steps so that a stop request is seen quickly.
      while (Clock::now() < due && !(stop && stop->load()))
        std::this_thread::sleep_for(
            std::min<Clock::duration>(due - Clock::now(), std::chrono::milliseconds(20)));
      if (stop && stop->load()) break;
    }
    if (!source.NextFrame(sink)) break;
    ++frames;
  }
  return frames;
}

bool WriteRecording(const SourceConfig& config, double seconds, const std::filesystem::path& path,
                    std::string* error) {
  auto source = MediaSource::Create(config, error);
  if (!source) return false;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) {
    if (error) *error = "cannot create " + path.string();
    return false;
  }
  out.write(reinterpret_cast<const char*>(source->Header().data()),
            static_cast<std::streamsize>(source->Header().size()));
  const auto write = [&](const uint8_t* d, size_t n) {
    out.write(reinterpret_cast<const char*>(d), static_cast<std::streamsize>(n));
  };
  const int64_t wanted = std::llround(seconds * config.fps);
  // Speed 0 runs unpaced. A short frame count is an error only for the test pattern, because a
  // file input may end before `seconds`.
  if (RunPaced(*source, PaceOptions{seconds, 0}, write) != wanted && config.inputPath.empty()) {
    if (error) *error = "encoding failed";
    return false;
  }
  source->Finish(write);
  out.flush();
  // The stream's error state covers every earlier write, so a single check after the flush covers
  // them all.
  if (!out && error) *error = "write failed: " + path.string();
  return static_cast<bool>(out);
}

}  // namespace mediasource
