#include "tkl_player/stream_decoder.h"

namespace tkl {
namespace {

// 1 when the first slice of an Annex B access unit (or the part of it that has come) is an
// IDR picture, 0 when it is another, -1 while no slice has come yet.
int FirstSliceIsIdr(common::VideoCodec codec, const uint8_t* data, size_t size) {
  for (size_t i = 0; i + 3 < size; ++i) {
    if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1) continue;
    if (codec == common::VideoCodec::kH265) {
      const int type = (data[i + 3] >> 1) & 0x3f;
      if (type < 32) return type == 19 || type == 20 ? 1 : 0;  // IDR_W_RADL, IDR_N_LP
    } else {
      const int type = data[i + 3] & 0x1f;
      if (type >= 1 && type <= 5) return type == 5 ? 1 : 0;
    }
    i += 2;
  }
  return -1;
}

// An arriving unit whose first slice has not shown within this many bytes is not looked at
// further.
constexpr size_t kWatchBytes = 16 * 1024;

}  // namespace

StreamDecoder::StreamDecoder(common::VideoCodec codec, AudioOutput& audio, FrameFn onFrame)
    : codec_(codec),
      audio_(audio),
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
  WatchArrivingUnit();
}

void StreamDecoder::WatchArrivingUnit() {
  const EsUnit* u = demux_.OpenVideoUnit();
  if (u == nullptr) return;
  if (u->pos != watchedPos_) {
    watchedPos_ = u->pos;
    watchDecided_ = false;
    idrArriving_ = false;  // that one is complete: DecodeNext drains before it
  }
  if (watchDecided_) return;
  const int idr = FirstSliceIsIdr(codec_, u->data.data(), u->data.size());
  if (idr < 0 && u->data.size() < kWatchBytes) return;
  watchDecided_ = true;
  if (idr == 1) {
    idrArriving_ = true;
    DrainBeforeIdr();
  }
}

void StreamDecoder::DrainBeforeIdr() {
  if (!idrArriving_) return;
  // Once complete, the IDR picture waits with the others (DecodeNext drains before it).
  const EsUnit* open = demux_.OpenVideoUnit();
  if (open == nullptr || open->pos != watchedPos_) {
    idrArriving_ = false;
    return;
  }
  // Only once every unit before it has been decoded, and only from a decoder that is
  // decoding (not one waiting for a key frame, which it is about to get).
  if (!pending_.empty()) return;
  idrArriving_ = false;
  if (wait_ != Wait::kNone || inDecoder_.empty()) return;
  decoder_.Drain([this](AVFrame* f) { OnPicture(f); });
  ResetDecoder();
  wait_ = Wait::kLoss;  // the decoder has no references now: the key frame must come next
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
  } else if (!inDecoder_.empty() &&
             FirstSliceIsIdr(codec_, p.unit.data.data(), p.unit.data.size()) == 1) {
    // The pictures held back come out before the IDR picture is decoded, not after.
    decoder_.Drain([this](AVFrame* f) { OnPicture(f); });
    ResetDecoder();
  }
  Decode(p, step, smallPane);
  DrainBeforeIdr();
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
  // A pane much smaller than the picture never shows the loop filter's work on the pictures
  // nothing refers to (9 % of the decoding of noisy D1): left out at every step. From the
  // step "no loop filter" on, it is left out on all pictures (18 %).
  using LoopFilter = VideoDecoder::LoopFilter;
  const LoopFilter loop = !smallPane                            ? LoopFilter::kAll
                          : step >= DecodeStep::kNoLoopFilter   ? LoopFilter::kSkipOnAll
                                                                : LoopFilter::kSkipOnNonReference;
  decoder_.SetSkipping(loop, step >= DecodeStep::kReferenceOnly);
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
