#include "control/storage/storage_housekeeper.h"

#include <cerrno>
#include <cstdio>
#include <string>

#include "control/settings/telvista_log.h"
#include "control/storage/loop_deletion.h"
#include "platform/clock.h"
#include "platform/files.h"

namespace telvista {
namespace {

using namespace std::chrono_literals;

// A drive that could not be written is passed over this long, then tried again.
constexpr auto kUnwritablePause = 30s;
// A drive whose store held nothing deletable is walked again only after this long.
constexpr auto kNothingToDeletePause = 10s;

std::string Today() {
  win::SYSTEMTIME now{};
  win::GetLocalTime(&now);
  char text[16];
  std::snprintf(text, sizeof text, "%04d%02d%02d", now.wYear, now.wMonth, now.wDay);
  return text;
}

bool IsFixed(char letter) {
  return win::GetDriveTypeA(std::string(1, letter) + ":\\") == win::DRIVE_FIXED;
}

std::mutex g_liveMutex;
std::shared_ptr<StorageHousekeeper> g_live;

}  // namespace

std::shared_ptr<StorageHousekeeper> LiveStorage() {
  std::lock_guard lock(g_liveMutex);
  return g_live;
}

void SetLiveStorage(std::shared_ptr<StorageHousekeeper> storage) {
  std::lock_guard lock(g_liveMutex);
  g_live = std::move(storage);
}

StorageHousekeeper::StorageHousekeeper(const StoragePlan& plan)
    : StorageHousekeeper(plan, Options{}) {}

StorageHousekeeper::StorageHousekeeper(const StoragePlan& plan, Options options)
    : options_(std::move(options)),
      probe_(options_.probe ? options_.probe : std::make_shared<HostSpaceProbe>()),
      plan_(plan),
      drive_(plan.configuredDrive) {}

StorageHousekeeper::~StorageHousekeeper() {
  Stop();
}

void StorageHousekeeper::Start() {
  std::lock_guard lock(mutex_);
  if (thread_.joinable() || stop_) return;
  requested_ = true;  // the first pass at once
  thread_ = std::thread(&StorageHousekeeper::Run, this);
}

void StorageHousekeeper::Stop() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  passDone_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void StorageHousekeeper::SetPlan(const StoragePlan& plan) {
  {
    std::lock_guard lock(mutex_);
    plan_ = plan;
    requested_ = true;
  }
  wake_.notify_all();
}

void StorageHousekeeper::ReportWriteFailure(char letter, int error) {
  const int d = letter - 'C';
  if (d < 0 || d >= kStorageDriveCount) return;
  {
    std::lock_guard lock(mutex_);
    if (error != ENOSPC && error != EDQUOT) unwritableUntil_[d] = Clock::now() + kUnwritablePause;
    requested_ = true;
  }
  wake_.notify_all();
}

void StorageHousekeeper::CheckNow(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  if (!thread_.joinable() || stop_) {
    lock.unlock();
    if (!stop_) RunPass();
    return;
  }
  // Wait for the end of a pass that starts after this request.
  const uint64_t target = started_ + 1;
  requested_ = true;
  wake_.notify_all();
  passDone_.wait_for(lock, timeout, [&] { return stop_ || finished_ >= target; });
}

void StorageHousekeeper::Run() {
  std::unique_lock lock(mutex_);
  while (!stop_) {
    wake_.wait_for(lock, options_.period, [this] { return stop_ || requested_; });
    if (stop_) break;
    requested_ = false;
    const uint64_t pass = ++started_;
    lock.unlock();
    RunPass();
    lock.lock();
    finished_ = pass;
    passDone_.notify_all();
  }
}

StorageHousekeeper::Drive StorageHousekeeper::Examine(const StoragePlan& plan, int d,
                                                      Deletion deletion) {
  Drive state;
  const char letter = static_cast<char>('C' + d);
  {
    std::lock_guard lock(mutex_);
    if (Clock::now() < unwritableUntil_[d]) return state;
  }
  const std::optional<DriveSpace> space = probe_->Query(letter);
  if (!space || space->readOnly) return state;
  state.writable = true;
  const uint64_t reserve = ReserveBytes(plan.reserveMB, space->totalBytes);
  uint64_t freeBytes = space->freeBytes;
  const bool lastResort = deletion == Deletion::WhateverItTakes;
  if (freeBytes < reserve && plan.loopRecording && deletion != Deletion::None &&
      (lastResort || Clock::now() >= nothingToDeleteUntil_[d])) {
    LoopDeletion job;
    job.letter = letter;
    job.reserveBytes = reserve;
    job.today = Today();
    job.onlyIfEnough = !lastResort;
    job.freeNow = [&]() -> std::optional<uint64_t> {
      auto now = probe_->Query(letter);
      return now ? std::optional<uint64_t>(now->freeBytes) : std::nullopt;
    };
    job.deleted = [](const std::string& path) {
      LogEvent("自动删除最早的录像文件：%s", path.c_str());
    };
    const LoopDeletionResult result = DeleteOldestRecordings(job, freeBytes);
    freeBytes = result.freeBytes;
    if (!result.reserveMet) nothingToDeleteUntil_[d] = Clock::now() + kNothingToDeletePause;
  }
  state.recordable = freeBytes >= kRecordableFreeBytes;
  state.hasReserve = freeBytes >= reserve;
  return state;
}

void StorageHousekeeper::RunPass() {
  std::lock_guard pass(passMutex_);
  StoragePlan plan;
  {
    std::lock_guard lock(mutex_);
    plan = plan_;
  }
  const int configured = plan.configuredDrive;
  auto eligible = [&](int d) {
    return d == configured || (plan.enabled[d] && IsFixed(static_cast<char>('C' + d)));
  };
  // The current drive: where new files went after the last pass (a drive no longer enabled
  // leaves it).
  const int current = current_ >= 0 && eligible(current_) ? current_ : configured;
  std::array<std::optional<Drive>, kStorageDriveCount> seen;
  int chosen = -1;

  // 1. The configured drive, as soon as it has its reserve. Its recordings are deleted only
  //    while it is the current drive: after a spill-over, footage left there is not thrown
  //    away to bring recording back.
  seen[configured] =
      Examine(plan, configured, current == configured ? Deletion::IfEnough : Deletion::None);
  if (seen[configured]->hasReserve) chosen = configured;
  // 2. After a spill-over, the current drive, which keeps its reserve by loop recording.
  if (chosen < 0 && current != configured) {
    seen[current] = Examine(plan, current, Deletion::IfEnough);
    if (seen[current]->hasReserve) chosen = current;
  }
  // 3. The next enabled fixed drives after the current one, in turn.
  for (int i = 1; i < kStorageDriveCount && chosen < 0; ++i) {
    const int d = (current + i) % kStorageDriveCount;
    if (seen[d] || !eligible(d)) continue;
    seen[d] = Examine(plan, d, Deletion::IfEnough);
    if (seen[d]->hasReserve) chosen = d;
  }
  // 4. No drive has its reserve: the first that can still take files, the current one first.
  for (int i = 0; i < kStorageDriveCount && chosen < 0; ++i) {
    const int d = (current + i) % kStorageDriveCount;
    if (seen[d] && seen[d]->recordable) chosen = d;
  }
  // 5. None at all: loop recording whatever it takes, on the current drive first, then the
  //    configured one, then the others in turn.
  for (int i = -1; i < kStorageDriveCount && chosen < 0; ++i) {
    const int d = i < 0 ? current : i == 0 ? configured : (current + i) % kStorageDriveCount;
    if ((i > 0 && d == configured) || !seen[d] || !seen[d]->writable) continue;
    if (Examine(plan, d, Deletion::WhateverItTakes).recordable) chosen = d;
  }

  if (chosen < 0) {
    if (!noDriveLogged_) LogEvent("所有录像磁盘都已写满或无法写入，暂时无法录像");
    noDriveLogged_ = true;
  } else {
    noDriveLogged_ = false;
    if (chosen != current) {
      const char from = static_cast<char>('C' + current), to = static_cast<char>('C' + chosen);
      if (chosen == configured)
        LogEvent("新的录像文件重新存放到%c:盘", to);
      else if (seen[current] && !seen[current]->writable)
        LogEvent("%c:盘无法写入，新的录像文件存放到%c:盘", from, to);
      else
        LogEvent("%c:盘空间不足且没有可删除的录像，新的录像文件存放到%c:盘", from, to);
    }
    current_ = chosen;
    drive_.store(chosen);
  }
  passes_.fetch_add(1);
}

}  // namespace telvista
