/*
 * Implements the screenless window: every call takes mu_, so test threads can read counters while
 * other threads post messages or present pictures. PostMessage and PresentFrame notify the one
 * condition variable that both WaitForMessage and WaitForFrames wait on. Each waiter rechecks its
 * own predicate, so waking the other kind does no harm. ClearFrame, Invalidate and Resize change
 * state without notifying.
 */
#include "platform/headless_window.h"

namespace platform {

uint64_t FrameChecksum(const VideoFrame& frame) {
  uint64_t h = 1469598103934665603ull;
  // Four bytes per pixel are hashed in each row, and stride steps between rows, so padding is
  // skipped: with width 2 and stride 16, 8 of each row's 16 bytes are hashed.
  const size_t rowBytes = static_cast<size_t>(frame.width) * 4;
  for (int y = 0; y < frame.height; ++y) {
    const uint8_t* row = frame.pixels.data() + static_cast<size_t>(y) * frame.stride;
    for (size_t x = 0; x < rowBytes; ++x) h = (h ^ row[x]) * 1099511628211ull;
  }
  return h;
}

HeadlessWindow::HeadlessWindow(int width, int height, bool keepChecksums)
    : width_(width), height_(height), keepChecksums_(keepChecksums) {}

bool HeadlessWindow::PostMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  {
    std::lock_guard lock(mu_);
    messages_.push_back({message, wParam, lParam});
  }
  // Notifying after the lock is released lets the woken waiter take mu_ at once.
  cv_.notify_all();
  return true;
}

// The erase flag is ignored; only the call count is kept.
void HeadlessWindow::Invalidate(bool) {
  std::lock_guard lock(mu_);
  ++invalidates_;
}

void HeadlessWindow::TargetSize(int* width, int* height) const {
  std::lock_guard lock(mu_);
  *width = width_;
  *height = height_;
}

void HeadlessWindow::PresentFrame(std::shared_ptr<const VideoFrame> frame) {
  // The checksum is taken outside the lock; the picture is immutable once handed over.
  const uint64_t sum = keepChecksums_ && frame ? FrameChecksum(*frame) : 0;
  {
    std::lock_guard lock(mu_);
    ++frames_;
    if (keepChecksums_) checksums_.push_back(sum);
    last_ = std::move(frame);
  }
  cv_.notify_all();
}

void HeadlessWindow::ClearFrame() {
  std::lock_guard lock(mu_);
  ++clears_;
  last_.reset();
}

void HeadlessWindow::Resize(int width, int height) {
  std::lock_guard lock(mu_);
  width_ = width;
  height_ = height;
}

uint64_t HeadlessWindow::FrameCount() const {
  std::lock_guard lock(mu_);
  return frames_;
}

std::vector<uint64_t> HeadlessWindow::Checksums() const {
  std::lock_guard lock(mu_);
  return checksums_;
}

std::shared_ptr<const VideoFrame> HeadlessWindow::LastFrame() const {
  std::lock_guard lock(mu_);
  return last_;
}

int HeadlessWindow::ClearCount() const {
  std::lock_guard lock(mu_);
  return clears_;
}

int HeadlessWindow::InvalidateCount() const {
  std::lock_guard lock(mu_);
  return invalidates_;
}

bool HeadlessWindow::WaitForFrames(uint64_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mu_);
  return cv_.wait_for(lock, timeout, [&] { return frames_ >= count; });
}

std::optional<PostedMessage> HeadlessWindow::WaitForMessage(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mu_);
  if (!cv_.wait_for(lock, timeout, [&] { return !messages_.empty(); })) return std::nullopt;
  PostedMessage m = messages_.front();
  messages_.pop_front();
  return m;
}

size_t HeadlessWindow::PendingMessages() const {
  std::lock_guard lock(mu_);
  return messages_.size();
}

}  // namespace platform
