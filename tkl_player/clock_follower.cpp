#include "tkl_player/clock_follower.h"

#include <algorithm>

namespace tkl {

namespace {

using namespace std::chrono_literals;

// How long a question about frame times waits for the index of a file just opened.
constexpr auto kIndexWait = 10s;

}  // namespace

ClockFollower::ClockFollower(const FileIndex& index, std::shared_ptr<RecordingFile> file,
                             VideoOutput& video, std::shared_ptr<SyncClock> clock,
                             const FollowSpan& span)
    : index_(index),
      video_(video),
      clock_(std::move(clock)),
      span_(span),
      cursor_(std::move(file), index, nullptr) {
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

bool ClockFollower::WaitForFrames() {
  std::unique_lock lock(mu_);
  while (!index_.Complete()) {
    if (cv_.wait_for(lock, 10ms, [this] { return stop_; })) return false;
  }
  lock.unlock();
  frames_ = index_.FrameTimes();
  keyFrames_ = index_.Keys();
  for (const KeyFrame& k : keyFrames_)
    keys_.push_back(static_cast<long>(std::lower_bound(frames_.begin(), frames_.end(), k.pts) -
                                      frames_.begin()));
  ready_.store(true);
  return true;
}

AVFrame* ClockFollower::Peek() {
  if (!next_) next_ = cursor_.Next();
  return next_ ? next_->frame.get() : nullptr;
}

void ClockFollower::SeekTo(long key) {
  const auto it = std::lower_bound(keys_.begin(), keys_.end(), key);
  cursor_.Start(keyFrames_[static_cast<size_t>(it - keys_.begin())], 1);
  next_.reset();
}

int64_t ClockFollower::FrameClockMs(size_t i) const {
  // Rounded up, so that the clock reads a frame's time only once its time stamp has come.
  const int64_t d = frames_[i] - frames_.front();
  return span_.firstFrameMs + (d + 89) / 90;
}

long ClockFollower::FrameAt(int64_t clockMs) const {
  if (frames_.empty() || clockMs < span_.firstFrameMs) return -1;
  const int64_t limit = frames_.front() + (clockMs - span_.firstFrameMs) * 90;
  const auto it = std::upper_bound(frames_.begin(), frames_.end(), limit);
  return static_cast<long>(it - frames_.begin()) - 1;
}

long ClockFollower::KeyAtOrBefore(long frame) const {
  const auto it = std::upper_bound(keys_.begin(), keys_.end(), frame);
  return it == keys_.begin() ? 0 : *std::prev(it);
}

std::optional<int64_t> ClockFollower::FrameTime(int64_t clockMs, FrameQuery which) const {
  if (!ready_.load()) {
    // A file just opened: its index is still being completed.
    const auto deadline = std::chrono::steady_clock::now() + kIndexWait;
    while (!ready_.load() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(2ms);
    if (!ready_.load()) return std::nullopt;
  }
  const long count = static_cast<long>(frames_.size());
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
  if (!WaitForFrames()) return;
  const long count = static_cast<long>(frames_.size());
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
          SeekTo(KeyAtOrBefore(first));
          cursorNext_ = KeyAtOrBefore(first);
          Peek();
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
        Peek();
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
    SeekTo(key);
    cursorNext_ = key;
  }
  while (AVFrame* f = Peek()) {
    const auto at = std::lower_bound(frames_.begin(), frames_.end(), next_->pts);
    if (at == frames_.end() || *at != next_->pts) {
      Pop();
      continue;
    }
    const long i = static_cast<long>(at - frames_.begin());
    if (i < target) {
      // Behind the clock: drop this picture. A running clock may have moved on meanwhile;
      // when a later key frame is due, decoding goes on from there.
      Pop();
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
        SeekTo(later);
        cursorNext_ = later;
      }
      continue;
    }
    // Normally i == target; a picture that could not be decoded is passed over by showing the
    // next one.
    video_.Show(f, FrameClockMs(static_cast<size_t>(i)));
    shownMs_.store(FrameClockMs(static_cast<size_t>(i)));
    Pop();
    cursorNext_ = i + 1;
    return;
  }
  cursorNext_ = -1;  // at the end: the next request positions again
}

}  // namespace tkl
