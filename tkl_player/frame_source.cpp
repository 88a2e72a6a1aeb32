/*
 * Reads the recording in 256 KiB blocks from a key frame's position through the demuxer, which
 * queues elementary units. Next feeds the video units to the decoder until a picture comes out,
 * and hands audio units to the callback as they pass. Start must come before Next; it resets the
 * whole chain for a new key frame. Decode applies the skip mode and the target, remembers the
 * recent key frames, and changes the decoder's thread count only at a key frame that closes its
 * group.
 */
#include "tkl_player/frame_source.h"

#include "tkl_player/ts_scan.h"

namespace tkl {
namespace {

constexpr size_t kBlock = 256u << 10;
// How many recently passed key frames PassedKeyAtOrBefore can answer from.
constexpr size_t kPassedKeys = 8;

// A key frame after which no picture refers to one before it: every H.264 key frame (IDR), and
// the H.265 IDR and BLA pictures (a CRA's leading pictures may refer to earlier ones).
bool ClosesGroup(common::VideoCodec codec, const uint8_t* data, size_t size) {
  if (codec != common::VideoCodec::kH265) return true;
  for (size_t i = 0; i + 3 < size; ++i) {
    if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1) continue;
    const int type = (data[i + 3] >> 1) & 0x3f;
    // The first picture NAL unit decides: types 16 to 20 close the group, while 21 (CRA) and types
    // below 16 do not. Parameter sets and other non-picture units before it are skipped.
    if (type < 32) return type >= 16 && type <= 20;
    i += 2;
  }
  return false;
}

}  // namespace

FrameSource::FrameSource(std::shared_ptr<RecordingFile> file, const FileIndex& index, AudioFn audio)
    : file_(std::move(file)),
      index_(index),
      codec_(index.Info().videoCodec),
      audio_(std::move(audio)),
      demux_([this](EsUnit&& u) { units_.push_back(std::move(u)); }, 0, codec_),
      block_(kBlock) {}

void FrameSource::Start(const KeyFrame& key, int threads, int64_t target) {
  units_.clear();
  pictures_.clear();
  demux_.Restart(key.pos);
  readPos_ = key.pos;
  eof_ = false;
  drained_ = false;
  wantThreads_ = threads;
  // When the thread count already fits, the open decoder is only reset rather than opened again.
  if (threads != threads_ || !decoder_.IsOpen()) {
    decoder_.Open(codec_, threads);
    threads_ = threads;
  } else {
    decoder_.Reset();
  }
  decoder_.SetSkipNonReference(skip_ == Skip::kNonReference);
  waitForKey_ = false;
  target_ = target;
  // Set one frame before the key, so a first unit without a timestamp is timed at the key's own
  // time.
  lastPts_ = key.pts - index_.FrameDuration();
  passed_.clear();
  started_ = true;
}

void FrameSource::SetSkip(Skip skip) {
  if (skip == skip_) return;
  if (skip_ == Skip::kAllButKeys) waitForKey_ = true;  // the decoder holds no references
  skip_ = skip;
  decoder_.SetSkipNonReference(skip == Skip::kNonReference);
}

std::optional<KeyFrame> FrameSource::PassedKeyAtOrBefore(int64_t pts) const {
  for (auto it = passed_.rbegin(); it != passed_.rend(); ++it)
    if (it->pts <= pts) return *it;
  return std::nullopt;
}

bool FrameSource::ReadMore() {
  if (eof_) return false;
  const size_t got = file_->Read(readPos_, block_.data(), block_.size());
  if (got == 0) {
    eof_ = true;
    demux_.Flush();
    // Flushing may still emit the last buffered units; Next decodes them before it drains the
    // decoder.
    return !units_.empty();
  }
  readPos_ += got;
  demux_.Feed(block_.data(), got);
  return true;
}

void FrameSource::Decode(EsUnit& u) {
  const int64_t pts = u.pts != kNoPts ? index_.Relative(u.pts) : lastPts_ + index_.FrameDuration();
  lastPts_ = pts;
  if (pts < 0) return;  // before the file's time 0
  const auto keep = [this](AVFrame* f) {
    decoded_.fetch_add(1, std::memory_order_relaxed);
    FramePtr copy(av_frame_clone(f));
    if (copy) pictures_.push_back({std::move(copy), f->pts});
  };
  if (u.key) {
    passed_.push_back({u.pos, pts});
    if (passed_.size() > kPassedKeys) passed_.pop_front();
    waitForKey_ = false;
    // The thread count changes only where no later picture refers to the old decoder's pictures.
    // Draining first hands out the pictures the old decoder still holds.
    if (wantThreads_ != threads_ && skip_ != Skip::kAllButKeys &&
        ClosesGroup(codec_, u.data.data(), u.data.size())) {
      decoder_.Drain(keep);
      decoder_.Open(codec_, wantThreads_);
      decoder_.SetSkipNonReference(skip_ == Skip::kNonReference);
      threads_ = wantThreads_;
    }
  } else {
    if (skip_ == Skip::kAllButKeys || waitForKey_) return;
    // Pictures before the target that no other picture refers to cannot affect the target, so they
    // are not decoded.
    if (target_ != kNoTarget && pts < target_ &&
        !IsReferenceUnit(codec_, u.data.data(), u.data.size()))
      return;
  }
  decoder_.Decode(u.data.data(), u.data.size(), pts, keep);
  if (skip_ == Skip::kAllButKeys) {
    // Each key frame comes out at once, without waiting for the pictures after it.
    decoder_.Drain(keep);
    decoder_.Reset();
  }
}

std::optional<FrameSource::Picture> FrameSource::Next() {
  if (!started_) return std::nullopt;
  while (pictures_.empty()) {
    if (!units_.empty()) {
      EsUnit u = std::move(units_.front());
      units_.pop_front();
      if (u.kind == EsUnit::Kind::kAudio) {
        if (audio_) audio_(u);
        continue;
      }
      Decode(u);
    } else if (!ReadMore() && eof_) {
      if (drained_) return std::nullopt;
      drained_ = true;
      decoder_.Drain([this](AVFrame* f) {
        decoded_.fetch_add(1, std::memory_order_relaxed);
        FramePtr copy(av_frame_clone(f));
        if (copy) pictures_.push_back({std::move(copy), f->pts});
      });
    }
  }
  Picture p = std::move(pictures_.front());
  pictures_.pop_front();
  return p;
}

}  // namespace tkl
