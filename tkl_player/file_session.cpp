#include "tkl_player/file_session.h"

#include <algorithm>
#include <cmath>

namespace tkl {
namespace {

using namespace std::chrono_literals;

// At most this many pictures a second reach the window: faster playing decodes more, but
// scaling and drawing pictures that nobody can see is wasted.
constexpr auto kMinPresentGap = 16ms;
// Playing backwards this far behind its clock skips pictures to catch up.
constexpr auto kBackwardCatchUp = 1s;
// Paused this long, the pictures before the one on screen are decoded for a step back.
constexpr auto kBackRunPause = 50ms;
constexpr float kSpeedEpsilon = 1e-4f;

}  // namespace

std::unique_ptr<FileSession> FileSession::Open(const std::filesystem::path& path, int32_t handle,
                                               VideoOutput& video, AudioOutput& audio,
                                               const Options& options) {
  std::optional<ProbeResult> probe = ProbeRecording(path, options.probe);
  if (!probe) return nullptr;
  return std::unique_ptr<FileSession>(
      new FileSession(std::move(*probe), handle, video, audio, options));
}

FileSession::FileSession(ProbeResult probe, int32_t handle, VideoOutput& video, AudioOutput& audio,
                         const Options& options)
    : options_(options),
      handle_(handle),
      video_(video),
      audio_(audio),
      file_(probe.file),
      index_(std::make_shared<FileIndex>(probe.origin)),
      locator_(*probe.file, *index_, probe.videoPid),
      firstPts_(0),
      source_(probe.file, *index_, [this](const EsUnit& u) { audio_.Submit(u, audible_.load()); }) {
  index_->Add(probe.units);
  index_->Advance(probe.scannedAll ? file_->Size() : probe.scannedTo, probe.scannedAll);
  cache_.Append(std::move(probe.firstPicture), firstPts_, options_.cacheBytes);
  audio_.Configure(index_->Info());
  if (!probe.scannedAll)
    indexer_ = std::make_unique<FileIndexer>(file_, index_, *probe.scanner, probe.scannedTo,
                                             options.holdIndexer);
  thread_ = std::thread([this] { Run(); });
}

FileSession::~FileSession() {
  {
    std::lock_guard lock(mu_);
    stop_ = true;
  }
  cv_.notify_all();
  thread_.join();
  indexer_.reset();
}

// --- Commands (caller's thread) ---

void FileSession::SetPlaying(bool on) {
  {
    std::lock_guard lock(mu_);
    playing_ = on;
    reanchor_ = true;
  }
  cv_.notify_all();
}

void FileSession::Play() {
  SetPlaying(true);
}

void FileSession::Pause() {
  SetPlaying(false);
  // Once paused the position stands: a picture being drawn as the command came is finished.
  std::unique_lock lock(mu_);
  cv_.wait(lock, [this] { return !presenting_; });
}

void FileSession::SetSpeed(float speed) {
  {
    std::lock_guard lock(mu_);
    speed_ = speed;
    reanchor_ = true;
  }
  cv_.notify_all();
}

void FileSession::SetBackward(bool backward) {
  {
    std::lock_guard lock(mu_);
    backward_ = backward;
    reanchor_ = true;
  }
  cv_.notify_all();
}

void FileSession::SetEveryFrame(bool on) {
  {
    std::lock_guard lock(mu_);
    everyFrame_ = on;
    reanchor_ = true;
  }
  cv_.notify_all();
}

void FileSession::SetUnpaced(bool on) {
  {
    std::lock_guard lock(mu_);
    unpaced_ = on;
    reanchor_ = true;
  }
  cv_.notify_all();
}

void FileSession::Step(bool forward) {
  {
    std::lock_guard lock(mu_);
    playing_ = false;
    steps_ += forward ? 1 : -1;
  }
  cv_.notify_all();
}

void FileSession::Seek(uint64_t ms) {
  const int64_t wanted = static_cast<int64_t>(std::min<uint64_t>(ms, uint64_t{1} << 40)) * 90;
  // The picture at or before that time, when the index knows it; else the worker finds it.
  const std::optional<int64_t> exact = index_->FrameAtOrBefore(wanted);
  {
    std::lock_guard lock(mu_);
    seekTo_ = exact.value_or(wanted);
    seekExact_ = exact.has_value();
    steps_ = 0;
    reanchor_ = true;
  }
  cv_.notify_all();
}

void FileSession::SetEndNotify(platform::Window* window, uint32_t message) {
  std::lock_guard lock(mu_);
  notifyWindow_ = window;
  notifyMessage_ = message;
}

void FileSession::ReleaseIndexer() {
  if (indexer_) indexer_->Release();
}

// --- Questions (any thread) ---

uint64_t FileSession::PlayedMs() const {
  const int64_t c = current_.load();
  return c < 0 ? 0 : static_cast<uint64_t>(c / 90);
}

uint32_t FileSession::PlayedFrame() const {
  const int64_t c = current_.load();
  return c < 0 ? 0 : static_cast<uint32_t>(index_->FrameNumber(c) + 1);
}

uint32_t FileSession::TotalFrames() const {
  return static_cast<uint32_t>(index_->FrameCount());
}

uint64_t FileSession::TotalMs() const {
  return index_->TotalMs();
}

uint64_t FileSession::KeyFramePos() const {
  return locator_.AtOrBefore(std::max<int64_t>(0, current_.load())).pos;
}

uint64_t FileSession::NextKeyFramePos() const {
  const int64_t c = std::max<int64_t>(0, current_.load());
  if (auto known = index_->KeyAfter(c)) return known->pos;
  return locator_.After(c, locator_.AtOrBefore(c).pos).pos;
}

bool FileSession::AtEnd() const {
  std::lock_guard lock(mu_);
  return atEnd_;
}

bool FileSession::Backward() const {
  std::lock_guard lock(mu_);
  return backward_;
}

bool FileSession::Playing() const {
  std::lock_guard lock(mu_);
  return playing_;
}

FileSession::Stats FileSession::GetStats() const {
  Stats s;
  s.framesDecoded = source_.FramesDecoded() + 1;  // and the probe's first picture
  s.framesShown = shown_.load();
  s.bytesRead = file_->BytesRead();
  s.indexedBytes = index_->Frontier();
  s.indexComplete = index_->Complete();
  s.level = levelNow_.load();
  s.decoderThreads = source_.Threads();
  s.cachedBytes = cachedBytes_.load();
  s.cachedPictures = cachedPictures_.load();
  return s;
}

// --- Worker ---

bool FileSession::Interrupted() const {
  return stop_ || seekTo_ || steps_ != 0 || !playing_ || reanchor_;
}

bool FileSession::WaitUntil(Clock::time_point due) {
  std::unique_lock lock(mu_);
  return cv_.wait_until(lock, due, [this] { return Interrupted(); });
}

void FileSession::Run() {
  std::unique_lock lock(mu_);
  while (!stop_) {
    activity_.Set(playing_ || seekTo_ || steps_ != 0);
    cachedBytes_.store(cache_.Bytes() + ahead_.Bytes());
    cachedPictures_.store(cache_.Size());
    if (seekTo_) {
      const int64_t target = *seekTo_;
      const bool exact = seekExact_;
      seekTo_.reset();
      atEnd_ = false;
      audible_.store(false);
      lock.unlock();
      DoSeek(target, exact);
      lock.lock();
      continue;
    }
    if (steps_ != 0) {
      const bool forward = steps_ > 0;
      steps_ += forward ? -1 : 1;
      atEnd_ = false;
      audible_.store(false);
      lock.unlock();
      if (forward)
        StepForward();
      else
        StepBack();
      lock.lock();
      continue;
    }
    // At the end only playing backwards goes on.
    if (!playing_ || (atEnd_ && !backward_)) {
      audible_.store(false);
      // A picture passed over while playing fast is the position: it is drawn when stopping.
      if (unshown_) {
        const Picture p = std::move(*unshown_);
        unshown_.reset();
        if (p.pts == current_.load()) {
          lock.unlock();
          Present(p);
          lock.lock();
          continue;
        }
      }
      const auto commanded = [this] {
        return stop_ || seekTo_ || steps_ != 0 || (playing_ && (!atEnd_ || backward_));
      };
      if (WantsBackRun()) {
        // A new run waits for a pause: commands in quick succession (a slider dragged) are
        // not slowed by it.
        if (aheadStop_ != current_.load() && cv_.wait_for(lock, kBackRunPause, commanded))
          continue;
        lock.unlock();
        BackRunOnce();
        lock.lock();
        continue;
      }
      cv_.wait(lock, commanded);
      continue;
    }
    Mode mode{speed_, backward_, everyFrame_, unpaced_, reanchor_};
    reanchor_ = false;
    if (backward_) atEnd_ = false;
    lock.unlock();
    if (mode.reanchor) Anchor(mode);
    if (mode.backward)
      BackwardOnce(mode);
    else
      ForwardOnce(mode);
    lock.lock();
  }
  activity_.Set(false);
}

void FileSession::Anchor(const Mode& mode) {
  anchorWall_ = Clock::now();
  anchorPts_ = std::max<int64_t>(0, current_.load());
  // Going forwards from nothing shown, the first picture is due at once.
  if (current_.load() < 0 && !mode.backward) anchorPts_ = firstPts_;
  level_.Reset(anchorWall_);
  levelNow_.store(level_.Level());
}

FileSession::Clock::time_point FileSession::DueOf(int64_t pts, const Mode& mode) const {
  const double media = static_cast<double>(mode.backward ? anchorPts_ - pts : pts - anchorPts_);
  const double seconds = media / 90000.0 / static_cast<double>(mode.speed);
  return anchorWall_ + std::chrono::microseconds(std::llround(seconds * 1e6));
}

int64_t FileSession::ClockPts(const Mode& mode, Clock::time_point now) const {
  const double elapsed = std::chrono::duration<double>(now - anchorWall_).count();
  const auto media = static_cast<int64_t>(elapsed * static_cast<double>(mode.speed) * 90000.0);
  return mode.backward ? anchorPts_ - media : anchorPts_ + media;
}

void FileSession::Present(const Picture& p) {
  unshown_.reset();
  // Whoever sees the picture arrive reads what is kept around it, not what was kept before.
  cachedPictures_.store(cache_.Size());
  // The position first: whoever sees the picture arrive reads its number.
  current_.store(p.pts);
  if (options_.onPresent) options_.onPresent(p.frame.get(), p.pts);
  video_.Show(p.frame.get(), p.pts / 90);
  shown_.fetch_add(1);
  lastPresent_ = Clock::now();
}

FileSession::Picture FileSession::FromCache(int64_t pts) const {
  Picture p;
  p.pts = pts;
  if (const AVFrame* f = cache_.Find(pts)) p.frame.reset(av_frame_clone(f));
  return p;
}

KeyFrame FileSession::KeyFor(int64_t pts) const {
  return locator_.AtOrBefore(std::max(pts, firstPts_));
}

void FileSession::Reposition(int64_t cur) {
  // The picture after `cur`: its time when the index knows it (then pictures before it that
  // nothing refers to need no decoding).
  int64_t target = FrameSource::kNoTarget;
  if (cur >= 0)
    if (auto next = index_->FramePts(index_->FrameNumber(cur) + 1)) target = *next;
  source_.Start(KeyFor(cur + 1), FileDecodeThreads(), target);
  sourceAt_ = -1;
}

std::optional<FileSession::Picture> FileSession::NextForward(int64_t cur) {
  if (cur < 0 && !cache_.Empty() && cache_.Lo() == firstPts_) return FromCache(firstPts_);
  if (pending_ && pending_->pts <= cur) pending_.reset();
  if (auto next = cache_.After(cur)) {
    if (!pending_ || *next < pending_->pts) return FromCache(*next);
  }
  if (pending_) {
    Picture p = std::move(*pending_);
    pending_.reset();
    return p;
  }
  if (!source_.Started() || sourceAt_ != cur) Reposition(cur);
  while (std::optional<Picture> p = source_.Next()) {
    sourceAt_ = p->pts;
    if (p->pts > cur) return p;
  }
  return std::nullopt;
}

void FileSession::ReachedEnd() {
  std::lock_guard lock(mu_);
  atEnd_ = true;
  playing_ = false;
  if (notifyWindow_ != nullptr)
    notifyWindow_->PostMessage(notifyMessage_, static_cast<uintptr_t>(handle_), 0);
}

void FileSession::ReachedStart() {
  // Playing backwards stops on the first picture; the pane keeps it (no end message: that
  // closes the file).
  std::lock_guard lock(mu_);
  playing_ = false;
}

void FileSession::ForwardOnce(const Mode& mode) {
  const bool keysOnly =
      !mode.everyFrame && !mode.unpaced && mode.speed > kMaxEveryFrameSpeed + kSpeedEpsilon;
  const int level = mode.everyFrame || mode.unpaced ? DecodeLevel::kEveryFrame
                    : keysOnly                      ? DecodeLevel::kKeyFrames
                                                    : level_.Level();
  levelNow_.store(level);
  audible_.store(!mode.unpaced && level == DecodeLevel::kEveryFrame &&
                 std::fabs(mode.speed - 1.0f) < kSpeedEpsilon);
  const int64_t cur = current_.load();

  if (level == DecodeLevel::kKeyFrames && cur >= 0) {
    // Straight to the next key frame due, or a later one when the clock has passed it.
    const std::optional<KeyFrame> next = index_->KeyAfter(cur);
    if (next && next->pos < file_->Size()) {
      KeyFrame key = *next;
      if (auto due = index_->KeyAtOrBefore(ClockPts(mode, Clock::now())); due && due->pts > key.pts)
        key = *due;
      pending_.reset();
      cache_.Clear();
      source_.SetSkip(FrameSource::Skip::kAllButKeys);
      source_.Start(key, 1);
      sourceAt_ = cur;  // what it gives next comes after the picture on screen
    } else {
      source_.SetSkip(FrameSource::Skip::kAllButKeys);
    }
  } else {
    source_.SetSkip(level == DecodeLevel::kReferenceFrames ? FrameSource::Skip::kNonReference
                                                           : FrameSource::Skip::kNothing);
    source_.WantThreads(FileDecodeThreads());
  }

  std::optional<Picture> p = NextForward(cur);
  if (!p) {
    ReachedEnd();
    return;
  }
  if (!cache_.Empty() && p->pts > cache_.Hi()) cache_.Clear();
  if (!mode.unpaced) {
    const Clock::time_point due = DueOf(p->pts, mode);
    Clock::time_point now = Clock::now();
    if (!mode.everyFrame && !keysOnly) {
      level_.Picture(due, now);
      levelNow_.store(level_.Level());
    }
    if (now < due && WaitUntil(due)) {
      pending_ = std::move(p);  // shown after the command, if it still comes next
      return;
    }
    now = Clock::now();
    // A picture due so soon after the last one is passed over, not drawn.
    if (!mode.everyFrame && now - lastPresent_ < kMinPresentGap) {
      std::lock_guard lock(mu_);
      if (Interrupted()) {
        pending_ = std::move(p);
      } else {
        current_.store(p->pts);
        unshown_ = std::move(p);
      }
      return;
    }
  }
  if (!PresentPlaying(*p)) pending_ = std::move(p);
}

bool FileSession::PresentPlaying(const Picture& p) {
  {
    std::lock_guard lock(mu_);
    if (Interrupted()) return false;
    presenting_ = true;
  }
  Present(p);
  {
    std::lock_guard lock(mu_);
    presenting_ = false;
  }
  cv_.notify_all();
  return true;
}

void FileSession::StartAhead(int64_t stop) {
  ahead_.Clear();
  aheadStop_ = stop;
  aheadDone_ = false;
  source_.SetSkip(FrameSource::Skip::kNothing);
  source_.Start(KeyFor(stop - 1), FileDecodeThreads());
  sourceAt_ = -1;
  pending_.reset();
}

size_t FileSession::BesideCacheBytes() const {
  return options_.cacheBytes > cache_.Bytes() ? options_.cacheBytes - cache_.Bytes() : 0;
}

bool FileSession::AheadOnce(size_t budget) {
  std::optional<Picture> p = source_.Next();
  if (p) sourceAt_ = p->pts;
  if (!p || p->pts > aheadStop_) {
    aheadDone_ = true;
    return false;
  }
  // The picture at the stop ends the run; it is kept too, so the run holds the picture the
  // position is on when it takes over.
  aheadDone_ = p->pts == aheadStop_;
  ahead_.Append(std::move(p->frame), p->pts, budget);
  return true;
}

bool FileSession::WantsBackRun() const {
  const int64_t cur = current_.load();
  return cur > firstPts_ && backRunFor_ != cur && !cache_.Before(cur);
}

void FileSession::BackRunOnce() {
  const int64_t cur = current_.load();
  if (aheadStop_ != cur) StartAhead(cur);
  if (!aheadDone_) AheadOnce(kPausedBackBytes);
  if (!aheadDone_) return;
  backRunFor_ = cur;
  TakeAhead(cur);
}

bool FileSession::TakeAhead(int64_t cur) {
  aheadStop_ = -1;
  FrameRun run = std::move(ahead_);
  ahead_ = FrameRun{};
  if (run.Empty() || run.Lo() >= cur) return false;
  if (!cache_.Empty() && cache_.Lo() == cur) {
    run.DropAfter(cur - 1);
    cache_.Prepend(std::move(run), options_.cacheBytes);
    return true;
  }
  // Kept only when it reaches the picture on screen: a run is never missing a picture.
  if (run.Hi() != cur) return false;
  cache_ = std::move(run);
  return true;
}

void FileSession::BackwardOnce(const Mode& mode) {
  audible_.store(false);
  if (mode.speed > 1.0f + kSpeedEpsilon) {
    levelNow_.store(DecodeLevel::kKeyFrames);
    BackwardKeysOnce(mode);
    return;
  }
  levelNow_.store(DecodeLevel::kEveryFrame);
  const int64_t cur = current_.load();
  if (cur <= firstPts_) {
    ReachedStart();
    return;
  }
  const std::optional<int64_t> prev = cache_.Before(cur);
  if (!prev) {
    // The pictures before `cur` come from the run below it, decoded now if not yet ahead.
    if (aheadStop_ != cur) StartAhead(cur);
    if (!aheadDone_) {
      AheadOnce(BesideCacheBytes());
      return;
    }
    if (ahead_.Empty() || ahead_.Lo() >= cur) {
      ReachedStart();
      return;
    }
    cache_ = std::move(ahead_);
    ahead_ = FrameRun{};
    aheadStop_ = -1;
    if (cache_.Lo() > firstPts_) StartAhead(cache_.Lo());
    return;
  }
  const Clock::time_point now = Clock::now();
  const Clock::time_point due = DueOf(*prev, mode);
  if (now < due) {
    // Time to spare: decode the run ahead, then wait.
    if (aheadStop_ < 0 && cache_.Lo() > firstPts_) StartAhead(cache_.Lo());
    if (aheadStop_ >= 0 && aheadStop_ == cache_.Lo() && !aheadDone_) {
      AheadOnce(BesideCacheBytes());
      return;
    }
    if (WaitUntil(due)) return;
  }
  int64_t show = *prev;
  // Far behind: jump to the picture the clock is at, unless every picture is asked for.
  if (!mode.everyFrame && Clock::now() - due > kBackwardCatchUp) {
    if (auto at = cache_.AtOrBefore(ClockPts(mode, Clock::now()))) show = std::min(show, *at);
  }
  if (PresentPlaying(FromCache(show))) cache_.DropAfter(show);
}

void FileSession::BackwardKeysOnce(const Mode& mode) {
  const int64_t cur = current_.load();
  if (cur <= firstPts_) {
    ReachedStart();
    return;
  }
  const int64_t clock = ClockPts(mode, Clock::now());
  const KeyFrame key = KeyFor(std::min(clock, cur - 1));
  if (key.pts >= cur) {
    ReachedStart();
    return;
  }
  cache_.Clear();
  ahead_.Clear();
  aheadStop_ = -1;
  pending_.reset();
  source_.SetSkip(FrameSource::Skip::kAllButKeys);
  source_.Start(key, 1);
  sourceAt_ = -1;
  std::optional<Picture> p = source_.Next();
  if (!p) {
    ReachedStart();
    return;
  }
  const Clock::time_point due = DueOf(p->pts, mode);
  if (Clock::now() < due && WaitUntil(due)) return;
  PresentPlaying(*p);
}

void FileSession::DoSeek(int64_t target, bool exact) {
  pending_.reset();
  ahead_.Clear();
  aheadStop_ = -1;
  if (exact && cache_.Find(target) != nullptr) {
    Present(FromCache(target));
    return;
  }
  source_.SetSkip(FrameSource::Skip::kNothing);
  source_.Start(KeyFor(target), FileDecodeThreads(), exact ? target : FrameSource::kNoTarget);
  sourceAt_ = -1;
  std::optional<Picture> shown;
  while (std::optional<Picture> p = source_.Next()) {
    if (p->pts > target && shown) {
      pending_ = std::move(p);  // the source went one picture past the target
      sourceAt_ = pending_->pts;
      break;
    }
    shown = std::move(p);
    sourceAt_ = shown->pts;
    if (shown->pts >= target) break;
  }
  if (!shown) return;
  cache_.Clear();
  Present(*shown);
  cache_.Append(std::move(shown->frame), shown->pts, options_.cacheBytes);
}

void FileSession::StepForward() {
  pending_.reset();
  ahead_.Clear();
  aheadStop_ = -1;
  // A source that was skipping pictures (fast playing) does not give the very next one.
  if (source_.CurrentSkip() != FrameSource::Skip::kNothing) sourceAt_ = -1;
  source_.SetSkip(FrameSource::Skip::kNothing);
  const int64_t cur = current_.load();
  std::optional<Picture> p = NextForward(cur);
  if (!p) return;  // nothing after the last picture
  Present(*p);
  // Pictures stepped over stay, so that stepping back shows them again.
  if (cache_.Find(p->pts) != nullptr) return;
  if (cache_.Empty() || cache_.Hi() != cur) cache_.Clear();
  cache_.Append(std::move(p->frame), p->pts, options_.cacheBytes);
}

void FileSession::StepBack() {
  pending_.reset();
  const int64_t cur = current_.load();
  if (cur < 0) {
    StepForward();  // nothing shown yet: the first picture
    return;
  }
  if (auto prev = cache_.Before(cur)) {
    Present(FromCache(*prev));
    return;
  }
  // The run below the picture on screen may be on its way already (decoded while paused).
  if (aheadStop_ == cur) {
    while (!aheadDone_ && AheadOnce(options_.cacheBytes)) {
    }
    backRunFor_ = cur;
    if (TakeAhead(cur)) {
      if (auto prev = cache_.Before(cur)) {
        Present(FromCache(*prev));
        return;
      }
    }
  }
  ahead_.Clear();
  aheadStop_ = -1;
  // Decode the run of pictures before `cur` once; further steps back show them from memory.
  FrameRun run;
  std::optional<Picture> stopPicture;
  if (cur > firstPts_) {
    source_.SetSkip(FrameSource::Skip::kNothing);
    source_.Start(KeyFor(cur - 1), FileDecodeThreads());
    sourceAt_ = -1;
    while (std::optional<Picture> p = source_.Next()) {
      sourceAt_ = p->pts;
      if (p->pts >= cur) {
        stopPicture = std::move(p);
        break;
      }
      run.Append(std::move(p->frame), p->pts, options_.cacheBytes);
    }
  }
  if (run.Empty()) {
    // No picture before the first: it is shown again.
    if (cache_.Find(cur) != nullptr)
      Present(FromCache(cur));
    else if (stopPicture)
      Present(*stopPicture);
    else
      DoSeek(cur, true);
    return;
  }
  const int64_t prev = run.Hi();
  if (!cache_.Empty() && cache_.Lo() == cur) {
    cache_.Prepend(std::move(run), options_.cacheBytes);
  } else {
    cache_ = std::move(run);
    if (stopPicture && stopPicture->pts == cur)
      cache_.Append(std::move(stopPicture->frame), cur, options_.cacheBytes);
  }
  Present(FromCache(prev));
}

}  // namespace tkl
