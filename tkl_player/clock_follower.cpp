#include "tkl_player/clock_follower.h"

#include <algorithm>

namespace tkl {

ClockFollower::ClockFollower(const FileIndex& index, const std::filesystem::path& path,
                             VideoOutput& video, std::shared_ptr<SyncClock> clock,
                             const FollowSpan& span)
    : index_(index),
      video_(video),
      clock_(std::move(clock)),
      span_(span),
      cursor_(path, index, nullptr) {
  const auto& frames = index_.Frames();
  for (size_t i = 0; i < frames.size(); ++i)
    if (frames[i].key) keys_.push_back(static_cast<long>(i));
  clock_->AddListener(this);
  thread_ = std::thread([this] { Run(); });
}

ClockFollower::~ClockFollower() {
  clock_->RemoveListener(this);
  {
    std::lock_guard lock(mu_);
    stop_ = true;
  }
  cv_.notify_all();
  thread_.join();
}

void ClockFollower::ClockChanged() {
  {
    std::lock_guard lock(mu_);
    changed_ = true;
  }
  cv_.notify_all();
}

std::optional<int64_t> ClockFollower::ShownMs() const {
  const int64_t ms = shownMs_.load();
  if (ms == INT64_MIN) return std::nullopt;
  return ms;
}

int64_t ClockFollower::FrameClockMs(size_t i) const {
  const auto& frames = index_.Frames();
  // Rounded up, so that the clock reads a frame's time only once its time stamp has come.
  const int64_t d = frames[i].pts - frames.front().pts;
  return span_.firstFrameMs + (d + 89) / 90;
}

long ClockFollower::FrameAt(int64_t clockMs) const {
  const auto& frames = index_.Frames();
  if (frames.empty() || clockMs < span_.firstFrameMs) return -1;
  const int64_t limit = frames.front().pts + (clockMs - span_.firstFrameMs) * 90;
  const auto it = std::upper_bound(frames.begin(), frames.end(), limit,
                                   [](int64_t v, const IndexedFrame& f) { return v < f.pts; });
  return static_cast<long>(it - frames.begin()) - 1;
}

long ClockFollower::KeyAtOrBefore(long frame) const {
  const auto it = std::upper_bound(keys_.begin(), keys_.end(), frame);
  return it == keys_.begin() ? 0 : *std::prev(it);
}

std::optional<int64_t> ClockFollower::FrameTime(int64_t clockMs, FrameQuery which) const {
  const long count = static_cast<long>(index_.FrameCount());
  if (count == 0) return std::nullopt;
  long i = FrameAt(clockMs);
  switch (which) {
    case FrameQuery::kPrevious:
      --i;
      break;
    case FrameQuery::kAt:
      break;
    case FrameQuery::kNext:
      ++i;
      break;
    case FrameQuery::kFirst:
      i = 0;
      break;
    case FrameQuery::kLast:
      i = count - 1;
      break;
  }
  if (i < 0 || i >= count) return std::nullopt;
  return FrameClockMs(static_cast<size_t>(i));
}

int64_t ClockFollower::ClockMsNow(const SyncClock::State& s) const {
  const int64_t us = s.ReadUs(SyncClock::Steady::now());
  return us >= 0 ? us / 1000 : -((-us + 999) / 1000);
}

void ClockFollower::Run() {
  const long count = static_cast<long>(index_.FrameCount());
  long shown = -1;
  std::unique_lock lock(mu_);
  const auto changedOrStop = [this] { return stop_ || changed_; };
  while (!stop_) {
    changed_ = false;
    const SyncClock::State s = clock_->Read();
    const int64_t now = ClockMsNow(s);
    const bool inside = now >= span_.fromMs && now < span_.toMs;
    const long due = inside ? FrameAt(now) : -1;
    if (due < 0) {
      // Nothing to show yet (or any more): wait for the clock to come to the first frame.
      const int64_t start = count > 0 ? std::max(span_.fromMs, FrameClockMs(0)) : INT64_MAX;
      if (s.running && s.rate > 0 && now < start && start != INT64_MAX) {
        if (cursorNext_ < 0 && shown < 0) {
          // Have the first picture decoded before its time.
          lock.unlock();
          const long first = std::max(0L, FrameAt(start));
          cursor_.SeekTo(index_.Frames()[static_cast<size_t>(KeyAtOrBefore(first))].pos);
          cursorNext_ = KeyAtOrBefore(first);
          cursor_.Peek();
          lock.lock();
          continue;
        }
        cv_.wait_until(lock, s.When(start * 1000), changedOrStop);
      } else {
        cv_.wait(lock, changedOrStop);
      }
      continue;
    }
    if (due == shown) {
      const long next = due + 1;
      if (next >= count || !s.running || s.rate <= 0 ||
          FrameClockMs(static_cast<size_t>(next)) >= span_.toMs) {
        cv_.wait(lock, changedOrStop);
        continue;
      }
      if (cursorNext_ == next) {
        // Decode the next picture ahead of its time, then wait for its time.
        lock.unlock();
        cursor_.Peek();
        lock.lock();
        if (changed_ || stop_) continue;
      }
      cv_.wait_until(lock, s.When(FrameClockMs(static_cast<size_t>(next)) * 1000), changedOrStop);
      continue;
    }
    lock.unlock();
    ShowDue(due);
    lock.lock();
    const int64_t ms = shownMs_.load();
    if (ms != INT64_MIN) shown = FrameAt(ms);
  }
}

void ClockFollower::ShowDue(long target) {
  const long key = KeyAtOrBefore(target);
  if (cursorNext_ < 0 || target < cursorNext_ || key > cursorNext_) {
    cursor_.SeekTo(index_.Frames()[static_cast<size_t>(key)].pos);
    cursorNext_ = key;
  }
  while (AVFrame* f = cursor_.Peek()) {
    const int i = index_.IndexOfPts(f->pts);
    if (i < 0) {
      cursor_.Pop();
      continue;
    }
    if (i < target) {
      // Behind the clock: drop this picture. A running clock may have moved on meanwhile;
      // when a later key frame is due, decoding goes on from there.
      cursor_.Pop();
      cursorNext_ = i + 1;
      dropped_.fetch_add(1);
      {
        std::lock_guard lock(mu_);
        if (stop_ || changed_) return;
      }
      const SyncClock::State s = clock_->Read();
      const int64_t now = ClockMsNow(s);
      if (now >= span_.fromMs && now < span_.toMs) target = std::max(target, FrameAt(now));
      const long later = KeyAtOrBefore(target);
      if (later > cursorNext_) {
        cursor_.SeekTo(index_.Frames()[static_cast<size_t>(later)].pos);
        cursorNext_ = later;
      }
      continue;
    }
    // Normally i == target; a picture that could not be decoded is passed over by showing the
    // next one.
    video_.Show(f, FrameClockMs(static_cast<size_t>(i)));
    shownMs_.store(FrameClockMs(static_cast<size_t>(i)));
    cursor_.Pop();
    cursorNext_ = i + 1;
    return;
  }
  cursorNext_ = -1;  // at the end: the next request positions again
}

}  // namespace tkl
