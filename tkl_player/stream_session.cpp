#include "tkl_player/stream_session.h"

namespace tkl {
namespace {

using Clock = std::chrono::steady_clock;
// Timestamp pacing keeps this much delay, to absorb the jitter of the network.
constexpr auto kPacingBuffer = std::chrono::milliseconds(200);
// A frame later than this, or due further ahead, restarts the pacing (a jump or a stall).
constexpr auto kPacingSlack = std::chrono::seconds(2);

}  // namespace

StreamSession::StreamSession(const common::StreamInfo& info, VideoOutput& video, AudioOutput& audio,
                             size_t queueBytes)
    : info_(info),
      video_(video),
      audio_(audio),
      queueCap_(queueBytes),
      decoder_(info.videoCodec, audio, [this](AVFrame* f, int64_t pts) { OnFrame(f, pts); }) {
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
  {
    std::lock_guard lock(mu_);
    if (queuedBytes_ + size > queueCap_) {
      ++stats_.chunksDropped;
      stats_.bytesDropped += size;
      gapPending_ = true;
      return false;
    }
    queue_.push_back(Chunk{std::vector<uint8_t>(data, data + size), gapPending_});
    gapPending_ = false;
    queuedBytes_ += size;
    stats_.bytesQueued += size;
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
  std::lock_guard lock(mu_);
  StreamStats s = stats_;
  return s;
}

size_t StreamSession::QueuedBytes() const {
  std::lock_guard lock(mu_);
  return queuedBytes_;
}

void StreamSession::Run() {
  std::unique_lock lock(mu_);
  while (true) {
    cv_.wait(lock, [this] { return stop_ || !queue_.empty(); });
    if (stop_) return;
    Chunk chunk = std::move(queue_.front());
    queue_.pop_front();
    queuedBytes_ -= chunk.bytes.size();
    lock.unlock();

    decoder_.Feed(chunk.bytes.data(), chunk.bytes.size(), chunk.gapBefore, playing_.load());
    lock.lock();
    stats_.unitsSkipped = decoder_.UnitsSkipped();
    stats_.framesDecoded = decoder_.FramesDecoded();
  }
}

void StreamSession::OnFrame(AVFrame* frame, int64_t pts) {
  if (!playing_.load()) {
    anchored_ = false;
    return;
  }
  if (!dataDriven_.load() && pts != kNoPts) WaitUntilDue(pts);
  {
    std::lock_guard lock(mu_);
    if (stop_) return;
  }
  video_.Show(frame, pts == kNoPts ? 0 : pts / 90);
  std::lock_guard lock(mu_);
  ++stats_.framesShown;
}

void StreamSession::WaitUntilDue(int64_t pts) {
  const auto now = Clock::now();
  auto due = anchorWall_ + std::chrono::microseconds((pts - anchorPts_) * 100 / 9);
  if (!anchored_ || due < now - kPacingSlack || due > now + kPacingSlack) {
    anchored_ = true;
    anchorPts_ = pts;
    anchorWall_ = now + kPacingBuffer;
    due = anchorWall_;
  }
  std::unique_lock lock(mu_);
  cv_.wait_until(lock, due, [this] { return stop_ || dataDriven_.load(); });
}

}  // namespace tkl
