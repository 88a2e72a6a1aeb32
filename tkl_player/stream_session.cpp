#include "tkl_player/stream_session.h"

#include <pthread.h>

namespace tkl {
namespace {

using Clock = std::chrono::steady_clock;
// Timestamp pacing keeps this much delay, to absorb the jitter of the network.
constexpr auto kPacingBuffer = std::chrono::milliseconds(200);
// A frame later than this, or due further ahead, restarts the pacing (a jump or a stall).
constexpr auto kPacingSlack = std::chrono::seconds(2);
// A picture this late for its time makes the decoder skip what waits behind it.
constexpr auto kPacedLateBound = std::chrono::seconds(1);
// While the decoder catches up (a picture this old with newer units waiting), a picture is
// converted and shown only if the last one was shown at least kCatchUpShowGap ago: the newer
// pictures follow at once, and conversions nobody would see are saved.
constexpr auto kCatchUpAge = std::chrono::milliseconds(100);
constexpr auto kCatchUpShowGap = std::chrono::milliseconds(80);

}  // namespace

uint64_t StreamStats::Dropped() const {
  return units.skippedAfterLoss + units.skippedBacklog + units.skippedByStep +
         units.decoderDropped + notShown;
}

StreamSession::StreamSession(const common::StreamInfo& info, VideoOutput& video, AudioOutput& audio,
                             size_t queueBytes)
    : StreamSession(info, video, audio, StreamOptions{queueBytes, SteadyNow, nullptr}) {}

StreamSession::StreamSession(const common::StreamInfo& info, VideoOutput& video, AudioOutput& audio,
                             StreamOptions options)
    : info_(info),
      video_(video),
      audio_(audio),
      queueCap_(options.queueBytes),
      clock_(options.clock ? std::move(options.clock) : LiveClock(SteadyNow)),
      governor_(options.governor != nullptr ? *options.governor : LiveGovernor::Process()),
      decoder_(info.videoCodec, audio,
               [this](AVFrame* f, int64_t pts, LiveTime arrival) { OnFrame(f, pts, arrival); }) {
  audio_.Configure(info_);
  thread_ = std::thread([this] { Run(); });
}

StreamSession::~StreamSession() {
  {
    std::lock_guard lock(mu_);
    stop_ = true;
  }
  cv_.notify_all();
  thread_.join();
}

bool StreamSession::Write(const uint8_t* data, size_t size) {
  if (size == 0) return true;
  const LiveTime now = clock_();
  {
    std::lock_guard lock(mu_);
    if (queuedBytes_ + size > queueCap_) {
      ++stats_.chunksDropped;
      stats_.bytesDropped += size;
      gapPending_ = true;
      return false;
    }
    queue_.push_back(Chunk{std::vector<uint8_t>(data, data + size), gapPending_, now});
    gapPending_ = false;
    queuedBytes_ += size;
    stats_.bytesQueued += size;
    // Nothing for the decode thread before a unit can be finished, unless it is looking at
    // the start of the unit arriving.
    if (!unitStarts_.Completes(data, size) && !watchingArriving_) return true;
  }
  cv_.notify_all();
  return true;
}

void StreamSession::SetDataDriven(bool on) {
  dataDriven_.store(on);
  cv_.notify_all();
}

void StreamSession::SetPlaying(bool on) {
  playing_.store(on);
  cv_.notify_all();
}

StreamStats StreamSession::Stats() const {
  const LiveTime now = clock_();
  std::lock_guard lock(mu_);
  StreamStats s = stats_;
  s.picturesPerSecond = meter_.PicturesPerSecond(now);
  s.delayMs = meter_.LastDelayMs();
  s.maxDelayMs = meter_.MaxDelayMs(now);
  return s;
}

size_t StreamSession::QueuedBytes() const {
  std::lock_guard lock(mu_);
  return queuedBytes_;
}

void StreamSession::Run() {
  pthread_setname_np(pthread_self(), "tkl-live");  // for profilers and the benchmark
  periodStart_ = clock_();
  ReportLoad(periodStart_);
  std::deque<Chunk> chunks;
  std::unique_lock lock(mu_);
  while (true) {
    // Wakes for data, and once a period to report even without data. The period is timed
    // by the real clock; the stamps and the bound use the session's clock.
    cv_.wait_for(lock, LiveGovernor::kPeriod,
                 [this] { return stop_ || !queue_.empty() || decoder_.Waiting() > 0; });
    if (stop_) return;
    chunks.swap(queue_);
    queuedBytes_ = 0;
    lock.unlock();

    const bool audible = playing_.load();
    for (Chunk& c : chunks) decoder_.Feed(c.bytes.data(), c.bytes.size(), c.gapBefore, audible,
                                          c.arrival);
    chunks.clear();
    LiveTime now = clock_();
    if (now - periodStart_ >= LiveGovernor::kPeriod) ReportLoad(now);
    if (decoder_.Waiting() > 0) {
      // Paced mode buffers on purpose: data that arrives in bursts is played out at its own
      // pace. There the bound is on how late a picture is for its time (OnFrame).
      const auto bound = dataDriven_.load() ? std::chrono::microseconds(kDelayBound)
                                            : std::chrono::microseconds(std::chrono::hours(1));
      paced_ = std::chrono::nanoseconds{0};
      skipRequested_ = false;
      decoder_.DecodeNext(now, bound, step_, smallPane_);
      if (skipRequested_) decoder_.SkipBacklog();
      busy_ += clock_() - now - paced_;
    }

    lock.lock();
    watchingArriving_ = decoder_.WatchingArrivingUnit();
    stats_.units = decoder_.Counts();
    stats_.unitsSkipped = stats_.units.beforeFirstKey + stats_.units.skippedAfterLoss +
                          stats_.units.skippedBacklog + stats_.units.skippedByStep;
    stats_.framesDecoded = stats_.units.decoded;
  }
}

void StreamSession::ReportLoad(LiveTime now) {
  const VideoOutput::Placement where = video_.Where();
  const StreamDecoderCounts& c = decoder_.Counts();
  uint64_t shown;
  {
    std::lock_guard lock(mu_);
    shown = stats_.framesShown;
  }
  LiveReport r;
  r.period = now - periodStart_;
  r.busy = busy_;
  r.backlogSkips = static_cast<uint32_t>(c.backlogSkips - skipsAtStart_);
  r.shown = static_cast<uint32_t>(shown - shownAtStart_);
  r.keyFrames = static_cast<uint32_t>(c.keyUnits - keysAtStart_);
  r.visible = where.width > 0 && where.height > 0;
  r.priority = where.role != ViewRole::kNormal;
  // The first call only asks: a report of no time would read as a calm period.
  const int pressure = r.period.count() > 0 ? governor_.Report(r, now) : governor_.Pressure();
  periodStart_ = now;
  busy_ = std::chrono::nanoseconds{0};
  skipsAtStart_ = c.backlogSkips;
  shownAtStart_ = shown;
  keysAtStart_ = c.keyUnits;

  step_ = PaneStep(pressure, r.priority, r.visible);
  // Much smaller: at most half the picture's width and height.
  smallPane_ = where.pictureWidth > 0 && where.width * 2 <= where.pictureWidth &&
               where.height * 2 <= where.pictureHeight;
  std::lock_guard lock(mu_);
  stats_.step = step_;
  stats_.pressure = pressure;
}

void StreamSession::OnFrame(AVFrame* frame, int64_t pts, LiveTime arrival) {
  if (!playing_.load()) {
    anchored_ = false;
    return;
  }
  if (dataDriven_.load()) {
    const LiveTime now = clock_();
    if (decoder_.Waiting() > 0 && now - arrival > kCatchUpAge &&
        now - lastShow_ < kCatchUpShowGap) {
      std::lock_guard lock(mu_);
      ++stats_.notShown;
      return;
    }
  } else if (pts != kNoPts) {
    paced_ += WaitUntilDue(pts);
  }
  {
    std::lock_guard lock(mu_);
    if (stop_) return;
  }
  video_.Show(frame, pts == kNoPts ? 0 : pts / 90);
  const LiveTime shown = clock_();
  lastShow_ = shown;
  std::lock_guard lock(mu_);
  ++stats_.framesShown;
  meter_.OnShown(shown, std::chrono::duration_cast<std::chrono::microseconds>(shown - arrival));
}

std::chrono::nanoseconds StreamSession::WaitUntilDue(int64_t pts) {
  const auto now = Clock::now();
  auto due = anchorWall_ + std::chrono::microseconds((pts - anchorPts_) * 100 / 9);
  // Late for its time: the pictures waiting behind it are late too.
  if (anchored_ && due < now - kPacedLateBound) skipRequested_ = true;
  if (!anchored_ || due < now - kPacingSlack || due > now + kPacingSlack) {
    anchored_ = true;
    anchorPts_ = pts;
    anchorWall_ = now + kPacingBuffer;
    due = anchorWall_;
  }
  std::unique_lock lock(mu_);
  cv_.wait_until(lock, due, [this] { return stop_ || dataDriven_.load(); });
  return Clock::now() - now;
}

}  // namespace tkl
