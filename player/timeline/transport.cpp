/*
 * Drives the master clock over one day's index: it holds a playlist per channel (rebuilt from the
 * index), the ticked channels, and the speed. Every change of clock or index bumps changes_, which
 * observers compare to know when to copy the clock. Seeks are clamped to 0..EndMs. Frame steps ask
 * a FrameTimes for exact picture times and otherwise count frames from the recording's first
 * picture at its frame rate. Update is meant to be called often while running: it stops at the
 * day's end and jumps gaps.
 */
#include "player/timeline/transport.h"

#include <algorithm>

#include "player/ui/speed_steps.h"

namespace timeline {

Transport::Transport(const TimeSource& time) : clock_(time) {}

void Transport::SetDay(const DayIndex& index) {
  UpdateIndex(index);
  clock_.SetRunning(false);
  // The first recording of the day, of the ticked channels if any has one.
  std::optional<int64_t> first;
  // Pass 0 looks only at ticked channels; pass 1 runs only when none of them has a recording and
  // takes the earliest start of any channel.
  for (int pass = 0; pass < 2 && !first; ++pass) {
    for (int c = 1; c <= kChannels; ++c) {
      if (pass == 0 && std::find(ticked_.begin(), ticked_.end(), c) == ticked_.end()) continue;
      const auto& s = playlists_[static_cast<size_t>(c)].Segments();
      if (!s.empty() && (!first || s.front().fromMs < *first)) first = s.front().fromMs;
    }
  }
  SeekClamped(first.value_or(0));
}

void Transport::UpdateIndex(const DayIndex& index) {
  index_ = index;
  for (int c = 1; c <= kChannels; ++c) playlists_[static_cast<size_t>(c)] = Playlist(index_, c);
  ++changes_;
}

const Playlist& Transport::PlaylistOf(int channel) const {
  // Out-of-range channels map to slot 0 (never rebuilt by UpdateIndex) or to the last channel.
  return playlists_.at(static_cast<size_t>(std::clamp(channel, 0, kChannels)));
}

bool Transport::Tick(int channel) {
  if (channel < 1 || channel > kChannels) return false;
  // A channel already ticked counts as success and is not added twice.
  if (std::find(ticked_.begin(), ticked_.end(), channel) != ticked_.end()) return true;
  if (ticked_.size() >= static_cast<size_t>(kMaxTicked)) return false;
  ticked_.push_back(channel);
  return true;
}

void Transport::Untick(int channel) {
  std::erase(ticked_, channel);
}

void Transport::Play() {
  // The rate is set again because speed_ may have changed while paused.
  clock_.SetRate(speed_);
  clock_.SetRunning(true);
  ++changes_;
}

void Transport::Pause() {
  clock_.SetRunning(false);
  ++changes_;
}

bool Transport::Faster() {
  // At the cap next equals speed_, so false tells the caller nothing changed.
  const float next = std::min(pelvora::FasterSpeed(speed_), kTimelineMaxSpeed);
  if (next == speed_) return false;
  speed_ = next;
  clock_.SetRate(speed_);
  ++changes_;
  return true;
}

bool Transport::Slower() {
  const float next = pelvora::SlowerSpeed(speed_);
  if (next == speed_) return false;
  speed_ = next;
  clock_.SetRate(speed_);
  ++changes_;
  return true;
}

void Transport::SeekClamped(int64_t ms) {
  clock_.Seek(std::clamp<int64_t>(ms, 0, index_.EndMs()));
  ++changes_;
}

void Transport::Seek(int64_t ms) {
  SeekClamped(ms);
}

void Transport::Jump(int64_t deltaMs) {
  SeekClamped(clock_.NowMs() + deltaMs);
}

const Segment* Transport::SegmentAt(int channel, int64_t t) const {
  return PlaylistOf(channel).At(t);
}

bool Transport::AnyTickedFootage(int64_t t) const {
  return std::any_of(ticked_.begin(), ticked_.end(),
                     [&](int c) { return SegmentAt(c, t) != nullptr; });
}

int Transport::StepChannel(int64_t t) const {
  // The selected pane's channel while it has footage; else the first ticked one that has.
  if (reference_ != 0 && SegmentAt(reference_, t)) return reference_;
  for (int c : ticked_)
    if (SegmentAt(c, t)) return c;
  // No channel has footage at t: the reference or the first ticked channel, and 0 when there is
  // neither, which makes the steps do nothing.
  return reference_ != 0 ? reference_ : (ticked_.empty() ? 0 : ticked_.front());
}

int64_t Transport::FrameMsOf(const Segment& s) const {
  const DayFile& f = index_.Files()[static_cast<size_t>(s.file)];
  // An unprobed file counts as 40 ms a frame; the floor of 1 keeps the divisions below from
  // dividing by zero.
  return std::max<int64_t>(1, f.probed ? f.times.frameMs : 40);
}

void Transport::StepForward(FrameTimes* frames) {
  Pause();
  const int64_t t = clock_.NowMs();
  const int c = StepChannel(t);
  if (c == 0) return;
  const Playlist& list = PlaylistOf(c);
  std::optional<int64_t> next;
  if (const Segment* s = list.At(t)) {
    std::optional<int64_t> n = frames ? frames->NextFrame(c, t) : std::nullopt;
    if (!n) {
      // Not open yet: by the frame rate from the recording's first picture.
      const int64_t fm = FrameMsOf(*s);
      // Example: firstFrameMs 1000, fm 40, t 1030: k = 30 / 40 + 1 = 1, so n = 1040. Before the
      // first picture k is 0 and n is the first picture itself.
      const int64_t k = t < s->firstFrameMs ? 0 : (t - s->firstFrameMs) / fm + 1;
      n = s->firstFrameMs + k * fm;
    }
    // A next frame at or past the recording's end falls through to the next recording.
    if (*n < s->toMs) next = *n;
  }
  if (!next) {
    // The first picture of the channel's next recording.
    if (const Segment* s = list.After(t)) next = std::max(s->fromMs, s->firstFrameMs);
  }
  if (next) SeekClamped(*next);
}

void Transport::StepBack(FrameTimes* frames) {
  Pause();
  const int64_t t = clock_.NowMs();
  const int c = StepChannel(t);
  if (c == 0) return;
  const Playlist& list = PlaylistOf(c);
  std::optional<int64_t> prev;
  const Segment* s = list.At(t);
  if (s != nullptr) {
    std::optional<int64_t> p = frames ? frames->PreviousFrame(c, t) : std::nullopt;
    if (!p) {
      const int64_t fm = FrameMsOf(*s);
      // Example: t 1090, first 1000, fm 40: k = 2, the previous picture is 1040. With k 0 (the
      // first picture or earlier) there is none here and the previous recording is used.
      const int64_t k = (t - s->firstFrameMs) / fm;  // the frame shown at t
      if (k >= 1) p = s->firstFrameMs + (k - 1) * fm;
    }
    if (p && *p >= s->fromMs) prev = *p;
  }
  if (!prev) {
    // The last picture of the channel's previous recording.
    const Segment* b = list.Before(s != nullptr ? s->fromMs : t);
    if (b != nullptr) {
      const DayFile& f = index_.Files()[static_cast<size_t>(b->file)];
      int64_t last = b->toMs - FrameMsOf(*b);
      if (f.probed && f.times.kind == RecordingTimes::Kind::kTimed)
        last = b->firstFrameMs + f.times.lastFrameMs;
      prev = std::clamp(last, b->fromMs, b->toMs - 1);
    }
  }
  if (prev) SeekClamped(*prev);
}

bool Transport::Update() {
  if (!clock_.Running()) return false;
  const int64_t t = clock_.NowMs();
  const int64_t end = index_.EndMs();
  // Reaching the end pauses and pins the clock there; true reports a change.
  if (t >= end) {
    Pause();
    SeekClamped(end);
    return true;
  }
  // With gap skipping off, nothing ticked, or footage on a ticked channel, the clock just runs on.
  if (!skipGaps_ || ticked_.empty() || AnyTickedFootage(t)) return false;
  std::optional<int64_t> next;
  for (int c : ticked_)
    if (const Segment* s = PlaylistOf(c).After(t))
      if (!next || s->fromMs < *next) next = s->fromMs;
  if (next) {
    // The earliest next start among the ticked channels; the clock keeps running from there.
    clock_.Seek(*next);
  } else {
    clock_.SetRunning(false);  // nothing more today: stop where the last recording ended
  }
  ++changes_;
  return true;
}

}  // namespace timeline
