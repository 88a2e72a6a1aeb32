// The file job: the single busy marker of the background copy and the clip writer, so that
// at most one of them runs at a time, and the worker thread that does the work.
//
// The dialog's thread begins a job (it is busy from then on), fills in the two paths, and
// either gives up or starts the worker; from then on only the worker ends the job, after
// it has finished. The dialog's thread only asks whether the job is busy. When the dialog is
// forced closed the worker is cancelled and waited for, so it never outlives the dialog.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace pelvora {

class FileJob {
 public:
  FileJob() = default;
  FileJob(const FileJob&) = delete;
  FileJob& operator=(const FileJob&) = delete;
  // Cancels a running worker and waits for it.
  ~FileJob();

  // Any thread.
  bool Busy() const { return busy_.load(std::memory_order_acquire); }

  // Dialog's thread: makes the job busy; false (and nothing changes) when it is busy.
  bool Begin();
  // Dialog's thread, between Begin and Start.
  void SetSource(std::string path) { source_ = std::move(path); }
  void SetTarget(std::string path) { target_ = std::move(path); }
  const std::string& Source() const { return source_; }
  const std::string& Target() const { return target_; }
  // Dialog's thread, before a worker starts: back to idle.
  void GiveUp();

  // Dialog's thread: runs `work` on the worker thread. The job stays busy until `work` has
  // returned; then the paths are cleared and the job is idle. `work` reads the paths and
  // stops early when CancelRequested() turns true.
  void Start(std::function<void(const FileJob&)> work);

  // Worker's thread (and tests): whether the dialog asked the worker to stop.
  bool CancelRequested() const { return cancel_.load(std::memory_order_acquire); }
  const std::atomic<bool>& CancelFlag() const { return cancel_; }

  // Dialog's thread: asks a running worker to stop and waits until it has ended.
  void CancelAndWait();
  // Waits until a running worker has ended by itself.
  void WaitForWorker();

 private:
  void Finish();

  std::atomic<bool> busy_{false};
  std::atomic<bool> cancel_{false};
  std::string source_;
  std::string target_;
  std::thread worker_;
};

}  // namespace pelvora
