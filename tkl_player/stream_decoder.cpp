#include "tkl_player/stream_decoder.h"

namespace tkl {

StreamDecoder::StreamDecoder(common::VideoCodec codec, AudioOutput& audio, FrameFn onFrame)
    : audio_(audio),
      onFrame_(std::move(onFrame)),
      demux_([this](EsUnit&& u) { units_.push_back(std::move(u)); }, 0, codec) {
  decoder_.Open(codec, 1);
}

void StreamDecoder::Feed(const uint8_t* data, size_t size, bool gapBefore, bool audible,
                         LiveTime arrival) {
  // Units already waiting are whole; the demuxer marks the first one after the loss.
  if (gapBefore) demux_.Gap();
  demux_.Feed(data, size);
  for (EsUnit& u : units_) {
    if (u.kind == EsUnit::Kind::kAudio) {
      OnAudio(std::move(u), audible);
      continue;
    }
    ++counts_.units;
    if (u.key) ++counts_.keyUnits;
    pending_.push_back(Pending{std::move(u), arrival});
  }
  units_.clear();
}

void StreamDecoder::Feed(const uint8_t* data, size_t size, bool gapBefore, bool audible) {
  const LiveTime now = SteadyNow();
  Feed(data, size, gapBefore, audible, now);
  while (DecodeNext(now, std::chrono::hours(1), DecodeStep::kFull, false)) {
  }
}

void StreamDecoder::OnAudio(EsUnit&& unit, bool audible) {
  if (unit.afterLoss) audio_.Reset();
  audio_.Submit(unit, audible);
}

bool StreamDecoder::DecodeNext(LiveTime now, std::chrono::microseconds bound, DecodeStep step,
                               bool smallPane) {
  if (pending_.empty()) return false;
  if (now - pending_.front().arrival > bound) {
    SkipBacklog();
    if (pending_.empty()) return true;
  }
  Pending p = std::move(pending_.front());
  pending_.pop_front();
  if (p.unit.afterLoss && wait_ != Wait::kFirstKey) wait_ = Wait::kLoss;
  if (!p.unit.key) {
    switch (wait_) {
      case Wait::kNone:
        break;
      case Wait::kFirstKey:
        ++counts_.beforeFirstKey;
        return true;
      case Wait::kLoss:
        ++counts_.skippedAfterLoss;
        return true;
      case Wait::kBacklog:
        ++counts_.skippedBacklog;
        return true;
      case Wait::kStep:
        ++counts_.skippedByStep;
        return true;
    }
    if (step == DecodeStep::kKeyOnly) {
      ++counts_.skippedByStep;
      wait_ = Wait::kStep;
      return true;
    }
  } else if (wait_ != Wait::kNone) {
    ResetDecoder();
    wait_ = Wait::kNone;
  }
  Decode(p, step, smallPane);
  if (step == DecodeStep::kKeyOnly) {
    // The decoder holds a picture back for reordering until later units come; none will.
    decoder_.Drain([this](AVFrame* f) { OnPicture(f); });
    ResetDecoder();
    wait_ = Wait::kStep;
  }
  return true;
}

void StreamDecoder::SkipBacklog() {
  if (pending_.empty()) return;
  // On to the newest key frame waiting, which is then decoded however long it waited (else
  // nothing would ever be shown), or, with none waiting, to the next one to come.
  size_t drop = pending_.size();
  for (size_t i = pending_.size(); i-- > 0;) {
    if (pending_[i].unit.key) {
      drop = i;
      break;
    }
  }
  if (drop == 0) return;
  // The pictures the decoder holds back for reordering would wait for units that are not
  // coming: they come out now, the newest there are until the key frame is decoded.
  decoder_.Drain([this](AVFrame* f) { OnPicture(f); });
  ResetDecoder();
  DropBacklog(drop);
  wait_ = Wait::kBacklog;
}

void StreamDecoder::DropBacklog(size_t count) {
  ++counts_.backlogSkips;
  counts_.skippedBacklog += count;
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(count));
}

void StreamDecoder::Decode(const Pending& p, DecodeStep step, bool smallPane) {
  decoder_.SetSkipping(smallPane && step >= DecodeStep::kNoLoopFilter,
                       step >= DecodeStep::kReferenceOnly);
  // Unwrapped here, in decoding order, so that the pictures carry the same count.
  const int64_t pts = unwrap_(p.unit.pts);
  if (pts != kNoPts) inDecoder_[pts] = p.arrival;
  lastArrival_ = p.arrival;
  decoder_.Decode(p.unit.data.data(), p.unit.data.size(), pts,
                  [this](AVFrame* f) { OnPicture(f); });
}

void StreamDecoder::OnPicture(AVFrame* f) {
  ++counts_.decoded;
  const int64_t raw = f->pts != AV_NOPTS_VALUE ? f->pts : f->best_effort_timestamp;
  const int64_t pts = raw == AV_NOPTS_VALUE ? kNoPts : raw;
  LiveTime arrival = lastArrival_;
  if (pts != kNoPts) {
    auto it = inDecoder_.begin();
    for (; it != inDecoder_.end() && it->first < pts; ++it) ++counts_.decoderDropped;
    if (it != inDecoder_.end() && it->first == pts) arrival = (it++)->second;
    inDecoder_.erase(inDecoder_.begin(), it);
  }
  onFrame_(f, pts, arrival);
}

void StreamDecoder::ResetDecoder() {
  decoder_.Reset();
  counts_.decoderDropped += inDecoder_.size();
  inDecoder_.clear();
}

}  // namespace tkl
