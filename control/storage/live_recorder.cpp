#include "control/storage/live_recorder.h"

#include <cerrno>

#include "common/recording_store.h"
#include "control/settings/settings_records.h"
#include "control/settings/telvista_log.h"
#include "control/storage/drive_space.h"
#include "control/storage/storage_housekeeper.h"
#include "platform/clock.h"
#include "platform/file_in_use.h"
#include "platform/files.h"

namespace telvista {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// How long a new file after a failure waits for the housekeeping pass that frees space.
constexpr auto kHousekeepingWait = 1500ms;
constexpr size_t kPathsKept = 4;
// A recorder waiting for a drive to take its next file tries this often (the writer's tick).
constexpr auto kRetryPeriod = std::chrono::milliseconds(500);
// A file that fails within this time of its start counts as failing again.
constexpr auto kShortLivedFile = std::chrono::seconds(10);

// The same time one second later, within the day (a name never moves to the next day).
bool NextSecond(win::SYSTEMTIME* t) {
  if (t->wSecond < 59) {
    ++t->wSecond;
  } else if (t->wMinute < 59) {
    t->wSecond = 0;
    ++t->wMinute;
  } else if (t->wHour < 23) {
    t->wSecond = t->wMinute = 0;
    ++t->wHour;
  } else {
    return false;
  }
  return true;
}

char RecordingDriveLetter() {
  if (auto storage = LiveStorage()) return storage->RecordingDrive();
  const GlobalConfig* config = LiveSettings();
  return static_cast<char>('C' + (config ? DriveIndex(config->MemCurrentDisk) : 0));
}

}  // namespace

struct LiveRecorder::Opened {
  win::File file;
  std::string path;
  win::SYSTEMTIME start{};
  char drive = 'C';
  int error = 0;
};

LiveRecorder::LiveRecorder(std::function<void()> requestHeader)
    : requestHeader_(std::move(requestHeader)) {}

LiveRecorder::~LiveRecorder() {
  std::unique_ptr<RecordingWriter> writer;
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
    recording_ = false;
    EndCurrentLocked();
    writer = std::move(writer_);
  }
  writer.reset();  // writes out and joins; its events find closing_ set
}

LiveRecorder::Opened LiveRecorder::OpenFile(int window, bool automatic) const {
  Opened o;
  win::GetLocalTime(&o.start);
  o.drive = RecordingDriveLetter();
  const std::string folder = common::DateFolder(o.drive, o.start);
  if (win::GetFileAttributesA(folder) != win::FILE_ATTRIBUTE_DIRECTORY) {
    win::CreateDirectoryA(common::StoreRoot(o.drive));
    win::CreateDirectoryA(folder);
  }
  o.path = common::RecordingFile(folder, window, o.start);
  // The operator's start replaces a file of the same name, as it always has; a file started
  // by the recorder itself after a failure takes the next free second instead.
  if (automatic) {
    while (win::GetFileAttributesA(o.path) != win::INVALID_FILE_ATTRIBUTES) {
      if (!NextSecond(&o.start)) break;
      o.path = common::RecordingFile(folder, window, o.start);
    }
  }
  errno = 0;
  o.file =
      win::File::Open(o.path, win::Access::Write,
                      automatic ? win::Disposition::CreateNew : win::Disposition::CreateAlways);
  o.error = o.file.IsOpen() ? 0 : (errno != 0 ? errno : ENOENT);
  if (o.file.IsOpen()) platform::MarkInUse(o.file.Fd());
  return o;
}

void LiveRecorder::Install(Opened&& opened) {
  start_ = opened.start;
  drive_ = opened.drive;
  headerWritten_.store(0);
  dropped_ = 0;
  fileStarted_ = Clock::now();
  if (!writer_) {
    RecordingWriter::Events events;
    events.writeFailed = [this](uint64_t file, int error) { OnWriteFailed(file, error); };
    events.fileRemoved = [this](uint64_t file) { OnFileRemoved(file); };
    events.tick = [this] { TryNewFile(); };
    writer_ = std::make_unique<RecordingWriter>(std::move(events));
  }
  if (opened.file.IsOpen()) {
    file_ = writer_->BeginFile(std::move(opened.file));
    paths_.emplace_back(file_, opened.path);
    if (paths_.size() > kPathsKept) paths_.pop_front();
  } else {
    writer_->EndFile();
    file_ = 0;
  }
}

void LiveRecorder::EndCurrentLocked() {
  headerWritten_.store(0);
  if (file_ != 0 && writer_) writer_->EndFile();
  file_ = 0;
}

std::string LiveRecorder::PathOf(uint64_t file) const {
  for (const auto& [id, path] : paths_)
    if (id == file) return path;
  return {};
}

void LiveRecorder::Start(int windowNumber) {
  uint64_t generation;
  {
    std::lock_guard lock(mutex_);
    if (recording_ || closing_) return;
    recording_ = true;
    window_ = windowNumber;
    generation = ++generation_;
  }
  // Folders and the file are made outside the lock: a slow disk must not hold up the
  // receive thread, which takes the lock for every payload.
  Opened opened = OpenFile(windowNumber, false);
  const std::string path = opened.path;
  const char drive = opened.drive;
  const int error = opened.error;
  {
    std::lock_guard lock(mutex_);
    if (generation != generation_) return;  // stopped meanwhile
    Install(std::move(opened));
    needNewFile_ = error != 0;
    retryAt_ = Clock::now() + kRetryPeriod;
    failuresInRow_ = error != 0 ? 1 : 0;
  }
  if (requestHeader_) requestHeader_();
  LogEvent("窗口%d 开始录像", windowNumber);
  if (error != 0) {
    LogEvent("窗口%d 无法创建录像文件：%s", windowNumber, path.c_str());
    if (auto storage = LiveStorage()) storage->ReportWriteFailure(drive, error);
  }
}

void LiveRecorder::Stop() {
  int window;
  uint64_t dropped;
  std::string path;
  {
    std::lock_guard lock(mutex_);
    if (!recording_) return;
    recording_ = false;
    ++generation_;
    needNewFile_ = false;
    path = PathOf(file_);
    EndCurrentLocked();
    window = window_;
    dropped = dropped_;
    dropped_ = 0;
  }
  if (dropped > 0)
    LogEvent("窗口%d 录像文件%s 因磁盘写入过慢共丢弃%llu个数据包", window, path.c_str(),
             static_cast<unsigned long long>(dropped));
  LogEvent("窗口%d 停止录像", window);
}

bool LiveRecorder::RolloverDue() const {
  win::SYSTEMTIME start;
  {
    std::lock_guard lock(mutex_);
    if (!recording_) return false;
    start = start_;
  }
  win::SYSTEMTIME now;
  win::GetLocalTime(&now);
  // Whole minutes from the start; a different day of the month means the next day.
  const int hours = now.wHour - start.wHour + (now.wDay == start.wDay ? 0 : 24);
  return hours * 60 - start.wMinute + now.wMinute >= 30;
}

bool LiveRecorder::IsRecording() const {
  std::lock_guard lock(mutex_);
  return recording_;
}

bool LiveRecorder::WaitWritten(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  RecordingWriter* writer = writer_.get();
  lock.unlock();  // the writer lives until the destructor, which no caller races with
  return writer == nullptr || writer->WaitWritten(timeout);
}

void LiveRecorder::OnHeader(const uint8_t* header, size_t size) {
  std::lock_guard lock(mutex_);
  if (file_ == 0) return;
  const bool first = headerWritten_.load() == 0;
  const RecordingWriter::Push pushed = writer_->Queue(header, size, first);
  if (pushed == RecordingWriter::Push::Queued)
    headerWritten_.store(1);
  else if (pushed == RecordingWriter::Push::Full)
    ++dropped_, ++droppedTotal_;
}

void LiveRecorder::OnPayload(const uint8_t* data, size_t size) {
  if (headerWritten_.load(std::memory_order_relaxed) != 1) return;  // not recording
  int window = 0;
  std::string path;
  {
    std::lock_guard lock(mutex_);
    if (headerWritten_.load() != 1) return;
    const RecordingWriter::Push pushed = writer_->Queue(data, size, false);
    if (pushed == RecordingWriter::Push::Queued) return;
    if (pushed != RecordingWriter::Push::Full) return;
    ++droppedTotal_;
    if (dropped_++ != 0) return;
    window = window_;
    path = PathOf(file_);
  }
  LogEvent("窗口%d 磁盘写入过慢，录像丢弃了部分数据：%s", window, path.c_str());
}

void LiveRecorder::OnWriteFailed(uint64_t file, int error) {
  int window;
  std::string path;
  char drive;
  bool current;
  {
    std::lock_guard lock(mutex_);
    if (closing_) return;
    window = window_;
    path = PathOf(file);
    drive = path.empty() ? drive_ : path[0];
    current = file == file_ && recording_;
    if (current) {
      EndCurrentLocked();
      needNewFile_ = true;
      // The first failure gets a new file at once. Files that keep failing soon after they
      // start (a drive that takes a little and then fails again) get one after 2, 4 ... at
      // most 30 s, instead of a new file and a log line every moment.
      const auto now = Clock::now();
      failuresInRow_ = now - fileStarted_ < kShortLivedFile ? failuresInRow_ + 1 : 1;
      const int delay =
          failuresInRow_ <= 1 ? 0 : std::min(30, 1 << std::min(failuresInRow_ - 1, 5));
      retryAt_ = now + std::chrono::seconds(delay);
    }
  }
  LogEvent("窗口%d 写入录像文件失败：%s", window, path.c_str());
  if (auto storage = LiveStorage()) storage->ReportWriteFailure(drive, error);
  if (current) TryNewFile();
}

void LiveRecorder::OnFileRemoved(uint64_t file) {
  int window;
  std::string path;
  {
    std::lock_guard lock(mutex_);
    if (closing_ || file != file_ || !recording_) return;
    window = window_;
    path = PathOf(file);
    EndCurrentLocked();
    needNewFile_ = true;
    failuresInRow_ = 0;
    retryAt_ = Clock::now();
  }
  LogEvent("窗口%d 录像文件已被删除：%s", window, path.c_str());
  TryNewFile();
}

void LiveRecorder::TryNewFile() {
  uint64_t generation;
  int window;
  {
    std::lock_guard lock(mutex_);
    if (closing_ || !recording_ || !needNewFile_ || Clock::now() < retryAt_) return;
    generation = generation_;
    window = window_;
    retryAt_ = Clock::now() + kRetryPeriod;  // the next try, unless this one succeeds
  }
  // Let the housekeeping free space or choose another drive first.
  if (auto storage = LiveStorage()) storage->CheckNow(kHousekeepingWait);
  const char drive = RecordingDriveLetter();
  const std::optional<DriveSpace> space = HostSpaceProbe().Query(drive);
  if (!space || space->readOnly || space->freeBytes < kRecordableFreeBytes) return;
  Opened opened = OpenFile(window, true);
  if (!opened.file.IsOpen()) {
    if (auto storage = LiveStorage()) storage->ReportWriteFailure(drive, opened.error);
    return;
  }
  const std::string path = opened.path;
  {
    std::lock_guard lock(mutex_);
    if (closing_ || generation != generation_ || !recording_) {
      opened.file.Close();
      win::DeleteFileA(path);  // empty, and nobody wants it any more
      return;
    }
    Install(std::move(opened));
    needNewFile_ = false;
  }
  if (requestHeader_) requestHeader_();
  LogEvent("窗口%d 继续录像到新文件：%s", window, path.c_str());
}

}  // namespace telvista
