// A window without a screen, for tests and benchmarks: a platform::Window with a video
// surface of a settable size that records the pictures it gets (count, checksums, the last
// one) and queues the messages posted to it. Thread-safe.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/window.h"

namespace platform {

struct PostedMessage {
  uint32_t message = 0;
  uintptr_t wParam = 0;
  intptr_t lParam = 0;
};

class HeadlessWindow : public Window, public VideoSurface {
 public:
  HeadlessWindow(int width, int height, bool keepChecksums = true);

  // Window
  bool PostMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) override;
  void Invalidate(bool erase) override;
  VideoSurface* Surface() override { return this; }

  // VideoSurface
  void TargetSize(int* width, int* height) const override;
  void PresentFrame(std::shared_ptr<const VideoFrame> frame) override;
  void ClearFrame() override;

  void Resize(int width, int height);

  uint64_t FrameCount() const;
  // FNV-1a of the pixels of every picture received, in order (when kept).
  std::vector<uint64_t> Checksums() const;
  std::shared_ptr<const VideoFrame> LastFrame() const;  // null after ClearFrame
  int ClearCount() const;
  int InvalidateCount() const;

  // Waits until at least `count` pictures have arrived; false at the deadline.
  bool WaitForFrames(uint64_t count, std::chrono::milliseconds timeout) const;
  // Takes the oldest posted message, waiting for one up to `timeout`.
  std::optional<PostedMessage> WaitForMessage(std::chrono::milliseconds timeout);
  size_t PendingMessages() const;

 private:
  mutable std::mutex mu_;
  mutable std::condition_variable cv_;
  int width_, height_;
  const bool keepChecksums_;
  uint64_t frames_ = 0;
  std::vector<uint64_t> checksums_;
  std::shared_ptr<const VideoFrame> last_;
  int clears_ = 0;
  int invalidates_ = 0;
  std::deque<PostedMessage> messages_;
};

// FNV-1a over the visible pixels of a picture (row padding excluded).
uint64_t FrameChecksum(const VideoFrame& frame);

}  // namespace platform
