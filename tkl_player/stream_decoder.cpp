#include "tkl_player/stream_decoder.h"

namespace tkl {

StreamDecoder::StreamDecoder(common::VideoCodec codec, AudioOutput& audio, FrameFn onFrame)
    : audio_(audio),
      onFrame_(std::move(onFrame)),
      demux_([this](EsUnit&& u) { units_.push_back(std::move(u)); }, 0, codec) {
  decoder_.Open(codec, 1);
}

void StreamDecoder::Feed(const uint8_t* data, size_t size, bool gapBefore, bool audible) {
  if (gapBefore) {
    demux_.Gap();
    waitForKey_ = true;
  }
  demux_.Feed(data, size);
  for (EsUnit& u : units_) OnUnit(std::move(u), audible);
  units_.clear();
}

void StreamDecoder::OnUnit(EsUnit&& unit, bool audible) {
  if (unit.kind == EsUnit::Kind::kAudio) {
    if (unit.afterLoss) audio_.Reset();
    audio_.Submit(unit, audible);
    return;
  }
  if (unit.afterLoss) waitForKey_ = true;
  if (waitForKey_ && !unit.key) {
    ++skipped_;
    return;
  }
  if (waitForKey_) {
    waitForKey_ = false;
    decoder_.Reset();
  }
  decoder_.Decode(unit.data.data(), unit.data.size(), unit.pts, [this](AVFrame* f) {
    ++decoded_;
    int64_t pts = f->pts != AV_NOPTS_VALUE ? f->pts : f->best_effort_timestamp;
    pts = pts == AV_NOPTS_VALUE ? kNoPts : unwrap_(pts);
    onFrame_(f, pts);
  });
}

}  // namespace tkl
