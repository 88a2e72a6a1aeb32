#include "tkl_player/clock_follower.h"

#include <algorithm>
#include <chrono>

namespace tkl {

ClockFollower::ClockFollower(const FileIndex& index, const KeyLocator& locator,
                             std::shared_ptr<RecordingFile> file, VideoOutput& video,
                             std::shared_ptr<SyncClock> clock, const FollowSpan& span)
    : index_(index),
      locator_(locator),
      video_(video),
      clock_(std::move(clock)),
      firstFrameMs_(span.firstFrameMs),
      fromMs_(span.fromMs),
      toMs_(span.toMs),
      source_(std::move(file), index, nullptr) {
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

void ClockFollower::SetSpan(const FollowSpan& span) {
  {
    std::lock_guard lock(mu_);
    fromMs_.store(span.fromMs);
    toMs_.store(span.toMs);
    changed_ = true;
  }
  cv_.notify_all();
}

void ClockFollower::ClockChanged() {
  {
    std::lock_guard lock(mu_);
    changed_ = true;
  }
  cv_.notify_all();
}

std::optional<int64_t> ClockFollower::ShownMs() const {
  const int64_t pts = shownPts_.load();
  if (pts == INT64_MIN) return std::nullopt;
  return ClockOf(pts);
}

std::optional<int64_t> ClockFollower::FrameTime(int64_t clockMs, FrameQuery which) const {
  const int64_t fd = std::max<int64_t>(1, index_.FrameDuration());
  const int64_t last = std::max<int64_t>(0, index_.EndPts() - fd);
  if (which == FrameQuery::kFirst) return ClockOf(0);
  if (which == FrameQuery::kLast) return ClockOf(last);
  const int64_t target = FileTime(clockMs);
  if (target < 0) {
    if (which == FrameQuery::kNext) return ClockOf(0);
    return std::nullopt;
  }
  // The frame shown at the time: the index's, else the one on screen when it is that frame,
  // else by the frame rate.
  const int64_t shown = shownPts_.load(), next = nextPts_.load();
  std::optional<int64_t> at = index_.FrameAtOrBefore(target);
  if (!at && shown != INT64_MIN && shown <= target && next != INT64_MIN && next > target)
    at = shown;
  if (!at) at = std::min(last, target / fd * fd);
  std::optional<int64_t> want;
  if (which == FrameQuery::kAt) {
    want = at;
  } else {
    const size_t n = index_.FrameNumber(*at);
    if (which == FrameQuery::kNext) {
      want = index_.FramePts(n + 1);
      if (!want && *at == shown && next != INT64_MIN) want = next;
      if (!want) want = *at + fd;
      if (*want > last) return std::nullopt;
    } else {
      if (*at <= 0) return std::nullopt;
      want = n > 0 ? index_.FramePts(n - 1) : std::nullopt;
      if (!want) want = std::max<int64_t>(0, *at - fd);
    }
  }
  return ClockOf(*want);
}

int64_t ClockFollower::ClockMsNow(const SyncClock::State& s) const {
  const int64_t us = s.ReadUs(SyncClock::Steady::now());
  return us >= 0 ? us / 1000 : -((-us + 999) / 1000);
}

bool ClockFollower::Interrupted() {
  std::lock_guard lock(mu_);
  return stop_ || changed_;
}

std::optional<int64_t> ClockFollower::DueInRun(int64_t target) const {
  if (run_.Empty() || target < run_.Lo()) return std::nullopt;
  // The run tells the due picture once it holds a picture after the target (or the file
  // has none).
  if (run_.Hi() <= target) return atEnd_ ? std::optional<int64_t>(run_.Hi()) : std::nullopt;
  return run_.AtOrBefore(target);
}

void ClockFollower::Restart(int64_t target) {
  run_.Clear();
  atEnd_ = false;
  source_.Start(locator_.AtOrBefore(std::max<int64_t>(0, target)), 1);
}

bool ClockFollower::DecodeOne() {
  if (atEnd_) return false;
  if (!source_.Started()) Restart(run_.Empty() ? 0 : run_.Hi() + 1);
  while (std::optional<FrameSource::Picture> p = source_.Next()) {
    if (!run_.Empty() && p->pts <= run_.Hi()) continue;  // pictures before a restart's key
    run_.Append(std::move(p->frame), p->pts, kCacheBytes);
    return true;
  }
  atEnd_ = true;
  return false;
}

void ClockFollower::Present(int64_t pts) {
  const AVFrame* f = run_.Find(pts);
  if (f == nullptr) return;
  video_.Show(f, ClockOf(pts));
  shownPts_.store(pts);
  const std::optional<int64_t> next = run_.After(pts);
  nextPts_.store(next ? *next : INT64_MIN);
}

bool ClockFollower::KeyFrameAhead(int64_t target) const {
  // The index answers at no cost; where it has not been yet, the file is read only for a
  // jump of more than a few seconds (a short stretch is decoded instead).
  if (const std::optional<KeyFrame> key = index_.KeyAtOrBefore(target))
    return key->pts > run_.Hi();
  return target - run_.Hi() > kFarJump90k && locator_.AtOrBefore(target).pts > run_.Hi();
}

void ClockFollower::ShowAt(int64_t target) {
  // A jump back before the run, or forward past a key frame the run has not reached, starts
  // again at the key frame of the target: the pictures between are not decoded.
  if (run_.Empty() || target < run_.Lo() || KeyFrameAhead(target)) Restart(target);
  const int64_t asked = target;
  auto lastLate = std::chrono::steady_clock::time_point{};
  while (!DueInRun(target)) {
    if (!DecodeOne()) break;
    if (Interrupted()) return;  // the clock changed: choose again
    // A running clock moves on while pictures are decoded; when it has passed a later key
    // frame, decoding goes on from there (the pictures between are dropped).
    const SyncClock::State s = clock_->Read();
    if (s.running) {
      const int64_t nowMs = ClockMsNow(s);
      const int64_t now = FileTime(nowMs);
      if (now > target) {
        target = now;
        if (KeyFrameAhead(target)) {
          dropped_.fetch_add(1);
          Restart(target);
          continue;
        }
        // Falling behind (the machine cannot decode at this speed): the newest picture
        // decoded is shown meanwhile, late but nearer the clock than the one on screen, at
        // most one a frame period. Only pictures due since this began: a seek never shows
        // the pictures before its time.
        const auto wall = std::chrono::steady_clock::now();
        if (!run_.Empty() && run_.Hi() >= asked && run_.Hi() <= now &&
            run_.Hi() > shownPts_.load() &&
            wall - lastLate >= kLateGap && Inside(nowMs)) {
          Present(run_.Hi());
          lastLate = wall;
        }
      }
    }
  }
  const std::optional<int64_t> due = DueInRun(target);
  if (!due) return;
  const int64_t shown = shownPts_.load();
  if (shown != INT64_MIN && shown < *due) {
    if (auto n = run_.After(shown); n && *n < *due) dropped_.fetch_add(1);
  }
  if (Inside(ClockMsNow(clock_->Read()))) Present(*due);
}

void ClockFollower::Run() {
  std::unique_lock lock(mu_);
  const auto changedOrStop = [this] { return stop_ || changed_; };
  while (!stop_) {
    changed_ = false;
    const SyncClock::State s = clock_->Read();
    const int64_t now = ClockMsNow(s);
    const int64_t start = std::max(fromMs_.load(), firstFrameMs_);
    const int64_t end = toMs_.load();
    if (now < start || now >= end) {
      // Nothing to show yet (or any more). Before the start, the first picture is decoded
      // ahead of its time.
      if (now < start && run_.Empty()) {
        lock.unlock();
        Restart(FileTime(start));
        DecodeOne();
        lock.lock();
        // No picture decodes there (a damaged file): wait for a change, never spin.
        if (run_.Empty()) cv_.wait(lock, changedOrStop);
        continue;
      }
      if (s.running && s.rate > 0 && now < start)
        cv_.wait_until(lock, s.When(start * 1000), changedOrStop);
      else
        cv_.wait(lock, changedOrStop);
      continue;
    }
    const int64_t target = FileTime(now);
    const std::optional<int64_t> due = DueInRun(target);
    if (due && *due == shownPts_.load()) {
      // The right picture is on screen: decode the next one ahead, then wait for its time.
      const std::optional<int64_t> next = run_.After(*due);
      if (!next) {
        if (atEnd_ || !s.running) {
          cv_.wait(lock, changedOrStop);
          continue;
        }
        lock.unlock();
        DecodeOne();
        lock.lock();
        if (const auto n = run_.After(*due)) nextPts_.store(*n);
        continue;
      }
      nextPts_.store(*next);
      if (!s.running || s.rate <= 0 || ClockOf(*next) >= end)
        cv_.wait(lock, changedOrStop);
      else
        cv_.wait_until(lock, s.When(ClockOf(*next) * 1000), changedOrStop);
      continue;
    }
    lock.unlock();
    ShowAt(target);
    lock.lock();
    if (atEnd_ && !DueInRun(target)) {
      // Nothing decodes at the target (a damaged stretch or end): try again when the clock
      // changes, or has run on a little, never at once.
      if (s.running && s.rate > 0)
        cv_.wait_for(lock, std::chrono::milliseconds(100), changedOrStop);
      else
        cv_.wait(lock, changedOrStop);
    }
  }
}

}  // namespace tkl
