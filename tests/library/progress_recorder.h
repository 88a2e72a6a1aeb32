// A progress bar stand-in for the file workers: records what the worker shows, and can hold
// the worker at its first report until the test lets it go or the job is cancelled, so a
// test can act while a copy or clip is certainly running.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "player/library/file_job.h"
#include "player/library/progress_sink.h"

namespace library_test {

class ProgressRecorder : public pelvora::ProgressSink {
 public:
  void ShowProgress() override {
    std::unique_lock lock(mutex_);
    events_.push_back("show");
    changed_.notify_all();
    // Holding: wait for Release() or the job's cancel, polled since nothing signals that.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (holdFor_ && !(holdFor_->CancelRequested()) &&
           std::chrono::steady_clock::now() < deadline)
      changed_.wait_for(lock, std::chrono::milliseconds(1));
  }
  void SetProgress(int percent) override { Record(std::to_string(percent)); }
  void HideProgress() override { Record("hide"); }

  // The next worker waits in ShowProgress until Release() or until `job` is cancelled.
  void Hold(const pelvora::FileJob& job) {
    std::lock_guard lock(mutex_);
    holdFor_ = &job;
  }
  void Release() {
    std::lock_guard lock(mutex_);
    holdFor_ = nullptr;
    changed_.notify_all();
  }
  // Waits (at most 20 s) until the worker has shown the bar.
  bool WaitShown() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return !events_.empty(); });
  }
  std::vector<std::string> Events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  void Clear() {
    std::lock_guard lock(mutex_);
    events_.clear();
  }

 private:
  void Record(std::string e) {
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(e));
    changed_.notify_all();
  }

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> events_;
  const pelvora::FileJob* holdFor_ = nullptr;
};

}  // namespace library_test
