// Storage housekeeping of the live view: keeps the current recording drive above its reserve
// of free space by deleting the oldest recordings (loop recording), and moves new recording
// files to the next enabled fixed drive when the current one is full with nothing left to
// delete or cannot be written (spill-over). MemCurrentDisk is never changed: the choice is
// the housekeeper's own and is made again on every pass, so recording goes back to the
// configured drive as soon as it has its reserve again.
//
// Deleting is kept to what buys the reserve back: a drive's recordings are deleted only while
// it is the current drive (or becomes it), and only when they are enough to reach the
// reserve; when no drive at all can take new files, the current drive's oldest recordings go
// whatever it takes, since the newest footage matters most.
//
// Its own thread runs a pass every second, and at once when a recorder asks (CheckNow, after
// a failed write). It never runs on a link's receive thread, and it calls no recorder: the
// recorders ask it for the drive of their next file, and the files they hold open are marked
// in use (platform/file_in_use.h), which the deletion respects.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "control/storage/drive_space.h"
#include "control/storage/storage_plan.h"

namespace telvista {

class StorageHousekeeper {
 public:
  struct Options {
    std::chrono::milliseconds period{1000};
    std::shared_ptr<SpaceProbe> probe;  // null: the host's statvfs
  };

  explicit StorageHousekeeper(const StoragePlan& plan);
  StorageHousekeeper(const StoragePlan& plan, Options options);
  ~StorageHousekeeper();  // Stop()
  StorageHousekeeper(const StorageHousekeeper&) = delete;
  StorageHousekeeper& operator=(const StorageHousekeeper&) = delete;

  // The thread. Stop waits for a pass under way; both are idempotent.
  void Start();
  void Stop();

  // New settings; a pass follows at once.
  void SetPlan(const StoragePlan& plan);

  // The drive letter for new recording files.
  char RecordingDrive() const { return 'C' + static_cast<char>(drive_.load()); }

  // A recorder could not create or write a file on drive `letter` (errno value). A drive that
  // cannot be written (anything but a full disk) is passed over for 30 s. A pass follows.
  void ReportWriteFailure(char letter, int error);

  // Runs a pass now and waits for it, at most `timeout`; without the thread, on the caller's
  // thread.
  void CheckNow(std::chrono::milliseconds timeout);
  // One pass on the caller's thread.
  void RunPass();
  uint64_t Passes() const { return passes_.load(); }

 private:
  using Clock = std::chrono::steady_clock;
  // What a pass found on a drive.
  struct Drive {
    bool writable = false;    // reachable, not read-only, no recent failed write
    bool hasReserve = false;  // free space at or above the reserve
    bool recordable = false;  // room for new files at least
  };
  enum class Deletion { None, IfEnough, WhateverItTakes };
  void Run();
  // Measures drive d, deleting its oldest recordings first as `deletion` allows.
  Drive Examine(const StoragePlan& plan, int d, Deletion deletion);

  const Options options_;
  std::shared_ptr<SpaceProbe> probe_;

  mutable std::mutex mutex_;  // plan_, request flags, the thread's state
  std::condition_variable wake_;
  std::condition_variable passDone_;
  StoragePlan plan_;
  std::atomic<bool> stop_{false};  // also read without the mutex
  bool requested_ = false;
  uint64_t started_ = 0, finished_ = 0;  // passes of the thread
  std::thread thread_;
  std::atomic<int> drive_;
  std::atomic<uint64_t> passes_{0};
  std::array<Clock::time_point, kStorageDriveCount> unwritableUntil_{};

  // Pass state (passMutex_): one pass at a time.
  std::mutex passMutex_;
  int current_ = -1;  // the drive new files went to after the last pass
  bool noDriveLogged_ = false;
  std::array<Clock::time_point, kStorageDriveCount> nothingToDeleteUntil_{};
};

// The housekeeper of this process's live view, or null (recorders then use MemCurrentDisk).
// Shared ownership: a recorder that still holds it while the control shuts it down only finds
// a stopped housekeeper.
std::shared_ptr<StorageHousekeeper> LiveStorage();
void SetLiveStorage(std::shared_ptr<StorageHousekeeper> storage);

}  // namespace telvista
