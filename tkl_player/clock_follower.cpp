#include "tkl_player/clock_follower.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace tkl {

ClockFollower::ClockFollower(const FileIndex& index, const KeyLocator& locator,
                             std::shared_ptr<RecordingFile> file, VideoOutput& video,
                             std::shared_ptr<SyncClock> clock, const FollowSpan& span,
                             DecodeLevel level)
    : index_(index),
      locator_(locator),
      video_(video),
      clock_(std::move(clock)),
      firstFrameMs_(span.firstFrameMs),
      fromMs_(span.fromMs),
      toMs_(span.toMs),
      source_(std::move(file), index, nullptr),
      level_(level) {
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
  const int64_t fd = FramePeriod();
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
  // has none). Its last picture is due also when the index shows that none follows before
  // the target, or, where the index has not been, when the next at the frame rate would come
  // after it: the picture due is then shown without waiting for the one after it to decode.
  if (run_.Hi() > target) return run_.AtOrBefore(target);
  if (atEnd_) return run_.Hi();
  if (const std::optional<int64_t> at = index_.FrameAtOrBefore(target))
    return *at == run_.Hi() ? std::optional<int64_t>(run_.Hi()) : std::nullopt;
  if (target - run_.Hi() < FramePeriod()) return run_.Hi();
  return std::nullopt;
}

void ClockFollower::Restart(int64_t target, bool wholeGroup) {
  run_.Clear();
  atEnd_ = false;
  const KeyFrame key = locator_.AtOrBefore(std::max<int64_t>(0, target));
  // The source leaves out the pictures nothing refers to before the due one: known where the
  // index has been; elsewhere those two frame periods before the target, which a later
  // picture at or before it follows.
  std::optional<int64_t> due;
  if (!wholeGroup && source_.CurrentSkip() == FrameSource::Skip::kNothing) {
    due = index_.FrameAtOrBefore(target);
    if (!due) due = target - 2 * FramePeriod();
  }
  if (due && *due <= key.pts) due.reset();
  if (source_.CurrentSkip() != FrameSource::Skip::kNothing)
    wholeFrom_ = INT64_MAX;
  else
    wholeFrom_ = due ? *due : INT64_MIN;
  source_.Start(key, 1, due ? *due : FrameSource::kNoTarget);
}

void ClockFollower::NewClockState(const SyncClock::State& s) {
  level_.Reset(SyncClock::Steady::now());
  // Faster than 1x the machine is the limit: thinning starts at once and holds until the
  // next change (nine panes tried every picture again together every few seconds, and fell
  // behind together). At 1x and slower, a pane is late only now and then and may recover.
  level_.SetPersist(s.rate > 1.0 ? SyncClock::Steady::duration::zero()
                                 : SyncClock::Steady::duration(kThinAfter));
  level_.SetHold(s.rate > 1.0);
  levelNow_.store(level_.Level());
  // Every picture again (after key frames only, from the next key frame).
  source_.SetSkip(FrameSource::Skip::kNothing);
  if (s.running || wholeFrom_ == INT64_MIN) return;
  // A stopped clock is stepped: the run keeps only its whole part.
  if (wholeFrom_ == INT64_MAX)
    run_.Clear();
  else
    run_.DropBefore(wholeFrom_);
  wholeFrom_ = INT64_MIN;
  nextPts_.store(INT64_MIN);
}

void ClockFollower::Judge(const SyncClock::State& s, int64_t pts,
                          SyncClock::Steady::time_point ready) {
  if (!s.running || s.rate <= 0) return;
  // Lateness counts in the clock's time: at 4x a picture 20 ms late shows a time 80 ms old.
  SyncClock::Steady::time_point due = s.When(ClockOf(pts) * 1000);
  if (ready > due)
    due = ready - std::chrono::duration_cast<SyncClock::Steady::duration>((ready - due) * s.rate);
  level_.Picture(due, ready);
  const int level = level_.Level();
  levelNow_.store(level);
  const FrameSource::Skip skip = level == DecodeLevel::kKeyFrames ? FrameSource::Skip::kAllButKeys
                                 : level == DecodeLevel::kReferenceFrames
                                     ? FrameSource::Skip::kNonReference
                                     : FrameSource::Skip::kNothing;
  if (skip == source_.CurrentSkip()) return;
  source_.SetSkip(skip);
  if (skip != FrameSource::Skip::kNothing) wholeFrom_ = INT64_MAX;
}

void ClockFollower::NoteNext(int64_t shown) {
  const std::optional<int64_t> next = run_.After(shown);
  nextPts_.store(next && shown >= wholeFrom_ ? *next : INT64_MIN);
}

bool ClockFollower::DecodeOne() {
  if (atEnd_) return false;
  if (!source_.Started()) Restart(run_.Empty() ? 0 : run_.Hi() + 1, true);
  while (std::optional<FrameSource::Picture> p = source_.Next()) {
    if (!run_.Empty() && p->pts <= run_.Hi()) continue;  // pictures before a restart's key
    run_.Append(std::move(p->frame), p->pts, kCacheBytes);
    return true;
  }
  atEnd_ = true;
  return false;
}

void ClockFollower::Present(int64_t pts) {
  if (readyPts_ == pts && ready_.picture) {
    video_.ShowReady(std::move(ready_));
  } else {
    const AVFrame* f = run_.Find(pts);
    if (f == nullptr) return;
    video_.Show(f, ClockOf(pts));
  }
  ready_ = {};
  readyPts_ = INT64_MIN;
  presentedAt_ = SyncClock::Steady::now();
  shownPts_.store(pts);
  NoteNext(pts);
}

bool ClockFollower::KeyFrameAhead(int64_t target) const {
  // The index answers at no cost; where it has not been yet, the file is read only for a
  // jump of more than a few seconds (a short stretch is decoded instead).
  if (const std::optional<KeyFrame> key = index_.KeyAtOrBefore(target)) return key->pts > run_.Hi();
  return target - run_.Hi() > kFarJump90k && locator_.AtOrBefore(target).pts > run_.Hi();
}

void ClockFollower::ShowAt(int64_t target) {
  // A jump back before the run, or forward past a key frame the run has not reached, starts
  // again at the key frame of the target: the pictures between are not decoded. A step back
  // to the picture before the run decodes its whole group, kept for the steps after it.
  if (run_.Empty() || target < run_.Lo() || KeyFrameAhead(target)) {
    Restart(target, !run_.Empty() && target < run_.Lo() && run_.Lo() - target < 2 * FramePeriod());
  }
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
          Restart(target, false);
          continue;
        }
        // Falling behind (the machine cannot decode at this speed): the newest picture
        // decoded is shown meanwhile, late but nearer the clock than the one on screen, at
        // most one a frame period. Only pictures due since this began: a seek never shows
        // the pictures before its time.
        const auto wall = std::chrono::steady_clock::now();
        if (!run_.Empty() && run_.Hi() >= asked && run_.Hi() <= now &&
            run_.Hi() > shownPts_.load() && wall - lastLate >= kLateGap && Inside(nowMs)) {
          Judge(s, run_.Hi(), wall);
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
  const SyncClock::State s = clock_->Read();
  if (!Inside(ClockMsNow(s))) return;
  Judge(s, *due, SyncClock::Steady::now());
  Present(*due);
}

void ClockFollower::Run() {
  std::unique_lock lock(mu_);
  const auto changedOrStop = [this] { return stop_ || changed_; };
  while (!stop_) {
    changed_ = false;
    const SyncClock::State s = clock_->Read();
    if (s.generation != generation_) {
      generation_ = s.generation;
      NewClockState(s);
    }
    const int64_t now = ClockMsNow(s);
    const int64_t start = std::max(fromMs_.load(), firstFrameMs_);
    const int64_t end = toMs_.load();
    if (now < start || now >= end) {
      // Nothing to show yet (or any more). Before the start, the first picture is decoded
      // ahead of its time.
      if (now < start && run_.Empty()) {
        lock.unlock();
        Restart(FileTime(start), true);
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
      // The right picture is on screen: decode the next one ahead and make it ready for the
      // window, then wait for its time (panes whose pictures fall due together then only
      // hand them over at that moment).
      const std::optional<int64_t> next = run_.After(*due);
      if (!next) {
        if (atEnd_ || !s.running) {
          cv_.wait(lock, changedOrStop);
          continue;
        }
        // Panes whose pictures fall due at the same moment: the next picture is decoded a
        // little after this one was shown, so that no pane decodes while the others hand
        // theirs over (nine panes on two cores were shown up to 16 ms late at 1x).
        const double periodUs = static_cast<double>(FramePeriod()) / 0.09 / s.rate;
        const auto from = presentedAt_ + std::min<SyncClock::Steady::duration>(
                                             kDecodeAfterShown,
                                             std::chrono::microseconds(std::llround(periodUs / 4)));
        if (SyncClock::Steady::now() < from) {
          cv_.wait_until(lock, from, changedOrStop);
          continue;
        }
        lock.unlock();
        DecodeOne();
        if (const auto n = run_.After(*due)) Judge(s, *n, SyncClock::Steady::now());
        lock.lock();
        NoteNext(*due);
        continue;
      }
      NoteNext(*due);
      if (s.running && s.rate > 0 && readyPts_ != *next && ClockOf(*next) < end) {
        lock.unlock();
        if (const AVFrame* f = run_.Find(*next)) ready_ = video_.Prepare(f, ClockOf(*next));
        readyPts_ = *next;
        lock.lock();
        continue;
      }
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
