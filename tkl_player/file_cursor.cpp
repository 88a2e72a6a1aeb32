/*
 * Reads a recording from a byte position: blocks go to the demuxer, audio units to the callback,
 * and video units into the decoder with times taken from the index. Peek returns the oldest
 * decoded picture and Pop drops it. SeekTo clears queued units, pictures and decoder state, so
 * later pictures come only from the new position.
 */
#include "tkl_player/file_cursor.h"

namespace tkl {

FileCursor::FileCursor(const std::filesystem::path& path, const FileIndex& index, AudioFn audio)
    : index_(index),
      audio_(std::move(audio)),
      demux_([this](EsUnit&& u) { units_.push_back(std::move(u)); }, 0, index.Info().videoCodec),
      block_(1 << 16) {
  file_ = std::fopen(path.c_str(), "rb");
  decoder_.Open(index.Info().videoCodec, 1);
  SeekTo(common::kStreamHeaderSize);
}

FileCursor::~FileCursor() {
  if (file_ != nullptr) std::fclose(file_);
}

void FileCursor::SeekTo(uint64_t pos) {
  units_.clear();
  frames_.clear();
  decoder_.Reset();
  demux_.Restart(pos);
  // A file that failed to open, or a failed seek, sets eof_, so ReadMore reads nothing.
  eof_ = file_ == nullptr || std::fseek(file_, static_cast<long>(pos), SEEK_SET) != 0;
  drained_ = false;
}

bool FileCursor::ReadMore() {
  if (eof_) return false;
  const size_t got = std::fread(block_.data(), 1, block_.size(), file_);
  if (got == 0) {
    eof_ = true;
    demux_.Flush();
    // Flush may queue final units; true only when some remain to decode.
    return !units_.empty();
  }
  demux_.Feed(block_.data(), got);
  return true;
}

AVFrame* FileCursor::Peek() {
  const auto keep = [this](AVFrame* f) {
    FramePtr copy(av_frame_clone(f));
    if (copy) frames_.push_back(std::move(copy));
  };
  while (frames_.empty()) {
    if (!units_.empty()) {
      EsUnit u = std::move(units_.front());
      units_.pop_front();
      if (u.kind == EsUnit::Kind::kAudio) {
        if (audio_) audio_(u);
        continue;
      }
      const std::optional<int64_t> pts = index_.PtsAtPos(u.pos);
      if (!pts) continue;  // not a frame of the index (before the first key frame)
      decoder_.Decode(u.data.data(), u.data.size(), *pts, keep);
    } else if (!ReadMore() && eof_) {
      // The decoder is drained once per seek; after that, Peek returns null.
      if (drained_) return nullptr;
      drained_ = true;
      decoder_.Drain(keep);
    }
  }
  return frames_.front().get();
}

void FileCursor::Pop() {
  if (!frames_.empty()) frames_.pop_front();
}

}  // namespace tkl
