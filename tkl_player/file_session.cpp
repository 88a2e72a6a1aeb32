#include "tkl_player/file_session.h"

#include <cmath>

namespace tkl {

using Clock = std::chrono::steady_clock;

std::unique_ptr<FileSession> FileSession::Open(const std::filesystem::path& path, int32_t handle,
                                               VideoOutput& video, AudioOutput& audio) {
  std::optional<FileIndex> index = FileIndex::Build(path);
  if (!index) return nullptr;
  std::unique_ptr<FileSession> s(new FileSession(std::move(*index), path, handle, video, audio));
  if (!s->cursor_.IsOpen()) return nullptr;
  return s;
}

FileSession::FileSession(FileIndex index, const std::filesystem::path& path, int32_t handle,
                         VideoOutput& video, AudioOutput& audio)
    : index_(std::move(index)),
      handle_(handle),
      video_(video),
      audio_(audio),
      cursor_(path, index_, [this](const EsUnit& u) { audio_.Submit(u, audible_.load()); }) {
  audio_.Configure(index_.Info());
  thread_ = std::thread([this] { Run(); });
}

FileSession::~FileSession() {
  {
    std::lock_guard lock(mu_);
    stop_ = true;
  }
  cv_.notify_all();
  thread_.join();
}

void FileSession::Play() {
  {
    std::lock_guard lock(mu_);
    playing_ = true;
    reanchor_ = true;
  }
  cv_.notify_all();
}

void FileSession::Pause() {
  {
    std::lock_guard lock(mu_);
    playing_ = false;
  }
  cv_.notify_all();
}

void FileSession::SetSpeed(float speed) {
  {
    std::lock_guard lock(mu_);
    speed_ = speed;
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
  {
    std::lock_guard lock(mu_);
    seekTo_ = static_cast<long>(index_.FrameAtMs(ms));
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

uint64_t FileSession::PlayedMs() const {
  const long c = current_.load();
  return c < 0 ? 0 : index_.MsOfFrame(static_cast<size_t>(c));
}

uint32_t FileSession::PlayedFrame() const {
  return static_cast<uint32_t>(current_.load() + 1);
}

uint64_t FileSession::KeyFramePos() const {
  return index_.KeyPosAtOrBefore(static_cast<size_t>(std::max(0L, current_.load())));
}

uint64_t FileSession::NextKeyFramePos() const {
  return index_.KeyPosAfter(static_cast<size_t>(std::max(0L, current_.load())));
}

bool FileSession::AtEnd() const {
  std::lock_guard lock(mu_);
  return atEnd_;
}

bool FileSession::Interrupted() const {
  return stop_ || seekTo_ >= 0 || steps_ != 0 || !playing_ || reanchor_;
}

void FileSession::Run() {
  std::unique_lock lock(mu_);
  while (!stop_) {
    if (seekTo_ >= 0 || steps_ != 0) {
      long target = seekTo_;
      if (target < 0) target = current_.load() + steps_;
      const bool sequential = seekTo_ < 0 && steps_ == 1;
      seekTo_ = -1;
      steps_ = 0;
      atEnd_ = false;
      audible_.store(false);
      lock.unlock();
      if (sequential) {
        ShowNext();
      } else if (index_.FrameCount() > 0) {
        target = std::clamp(target, 0L, static_cast<long>(index_.FrameCount()) - 1);
        ShowFrameAt(static_cast<size_t>(target));
      }
      lock.lock();
      continue;
    }
    if (!playing_ || atEnd_) {
      audible_.store(false);
      cv_.wait(lock,
               [this] { return stop_ || seekTo_ >= 0 || steps_ != 0 || (playing_ && !atEnd_); });
      continue;
    }
    // Playing: the next picture, shown at its time.
    audible_.store(speed_ == 1.0f && !unpaced_);
    lock.unlock();
    AVFrame* f = cursor_.Peek();
    lock.lock();
    if (f == nullptr) {
      atEnd_ = true;
      playing_ = false;
      if (notifyWindow_ != nullptr)
        notifyWindow_->PostMessage(notifyMessage_, static_cast<uintptr_t>(handle_), 0);
      continue;
    }
    if (!unpaced_) {
      const auto now = Clock::now();
      if (reanchor_) {
        reanchor_ = false;
        anchorWall_ = now;
        anchorPts_ = f->pts;
      }
      const double seconds = static_cast<double>(f->pts - anchorPts_) / 90000.0 / speed_;
      const auto due = anchorWall_ + std::chrono::microseconds(std::llround(seconds * 1e6));
      if (cv_.wait_until(lock, due, [this] { return Interrupted(); })) continue;
    } else {
      reanchor_ = false;
    }
    lock.unlock();
    Present(f);
    cursor_.Pop();
    lock.lock();
  }
}

void FileSession::ShowNext() {
  AVFrame* f = cursor_.Peek();
  if (f == nullptr) return;
  Present(f);
  cursor_.Pop();
}

void FileSession::ShowFrameAt(size_t index) {
  const int64_t target = index_.Frames()[index].pts;
  cursor_.SeekTo(index_.KeyPosAtOrBefore(index));
  while (AVFrame* f = cursor_.Peek()) {
    if (f->pts >= target) {
      Present(f);
      cursor_.Pop();
      return;
    }
    cursor_.Pop();
  }
}

void FileSession::Present(AVFrame* frame) {
  const int i = index_.IndexOfPts(frame->pts);
  if (i >= 0) current_.store(i);
  video_.Show(frame, static_cast<int64_t>(index_.MsOfFrame(static_cast<size_t>(std::max(i, 0)))));
}

}  // namespace tkl
