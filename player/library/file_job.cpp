/*
 * Implements the busy flag and worker. Begin claims an idle job and joins a finished worker,
 * Start's thread calls Finish after the work, and CancelAndWait raises the cancel flag, joins, and
 * lowers it.
 */
#include "player/library/file_job.h"

namespace pelvora {

FileJob::~FileJob() {
  CancelAndWait();
}

bool FileJob::Begin() {
  bool idle = false;
  // Only one caller can move busy_ from false to true.
  if (!busy_.compare_exchange_strong(idle, true, std::memory_order_acq_rel)) return false;
  // A worker that ended the previous job may still be leaving its thread.
  if (worker_.joinable()) worker_.join();
  cancel_.store(false, std::memory_order_release);
  source_.clear();
  target_.clear();
  return true;
}

void FileJob::GiveUp() {
  Finish();
}

void FileJob::Finish() {
  source_.clear();
  target_.clear();
  busy_.store(false, std::memory_order_release);
}

void FileJob::Start(std::function<void(const FileJob&)> work) {
  if (worker_.joinable()) worker_.join();
  worker_ = std::thread([this, work = std::move(work)] {
    work(*this);
    Finish();
  });
}

void FileJob::CancelAndWait() {
  cancel_.store(true, std::memory_order_release);
  if (worker_.joinable()) worker_.join();
  cancel_.store(false, std::memory_order_release);
}

void FileJob::WaitForWorker() {
  if (worker_.joinable()) worker_.join();
}

}  // namespace pelvora
