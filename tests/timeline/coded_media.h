// Recordings whose pictures carry their own number: sixteen vertical stripes, white for a
// set bit and black for a clear one (bit 0 on the left), made with ffmpeg at test time and
// wrapped in the stream header. A picture read back from any window tells which frame it is.
#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/window.h"

namespace timeline_test {

inline constexpr int kCodedWidth = 160;
inline constexpr int kCodedHeight = 120;

// Writes a recording of `seconds` at 25 fps (a key frame every `gop` pictures, `bframes`
// B-frames between the others) whose frames are numbered from `firstNumber`; fails the test
// when ffmpeg fails.
void MakeCodedRecording(const std::filesystem::path& host, int firstNumber, double seconds,
                        int gop = 25, int bframes = 0);

// The number a picture carries (scaled to any size), -1 when the stripes do not read.
int ReadNumber(const platform::VideoFrame& frame);

// A pane's window without a screen that reads the number of every picture it is given.
class CodedWindow : public platform::Window, public platform::VideoSurface {
 public:
  bool PostMessage(uint32_t, uintptr_t, intptr_t) override { return true; }
  void Invalidate(bool) override {}
  VideoSurface* Surface() override { return this; }
  void TargetSize(int* w, int* h) const override {
    *w = kCodedWidth;
    *h = kCodedHeight;
  }
  void PresentFrame(std::shared_ptr<const platform::VideoFrame> frame) override {
    std::lock_guard lock(mu_);
    last_ = ReadNumber(*frame);
    numbers_.push_back(last_);
    cv_.notify_all();
  }
  void ClearFrame() override {
    std::lock_guard lock(mu_);
    last_ = -1;
  }
  int Last() const {
    std::lock_guard lock(mu_);
    return last_;
  }
  // Waits (bounded) until the last picture given is `number`.
  bool WaitFor(int number, std::chrono::milliseconds bound = std::chrono::seconds(20)) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, bound, [&] { return last_ == number; });
  }
  std::vector<int> Numbers() const {
    std::lock_guard lock(mu_);
    return numbers_;
  }
  void Forget() {
    std::lock_guard lock(mu_);
    numbers_.clear();
  }

 private:
  mutable std::mutex mu_;
  std::condition_variable cv_;
  int last_ = -1;  // -1: no picture (idle)
  std::vector<int> numbers_;
};

}  // namespace timeline_test
