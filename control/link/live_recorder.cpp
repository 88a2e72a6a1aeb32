// The live recorder of a link: one file per window and half hour in the recording store,
// holding the 1024-byte stream header and then every stream payload as it arrived.
//
// The UI thread opens and closes the file; the worker appends to it. Both do so under the
// link's mutex, so a close never lands in the middle of a write. A file that cannot be
// created, or a write that fails, is logged once per file and the link keeps running.
#include "common/recording_store.h"
#include "control/link/channel_link.h"
#include "control/settings/telvista_log.h"
#include "platform/clock.h"

namespace telvista {

void ChannelLink::StartRecording() {
  std::string path;
  bool created;
  {
    std::lock_guard lock(mutex_);
    if (RecordFile.has_value() || Running.load() == 0) return;
    win::GetLocalTime(&RecordStart);
    const char drive = static_cast<char>('C' + DriveIndex(LiveSettings()->MemCurrentDisk));
    std::string folder = common::DateFolder(drive, RecordStart);
    if (win::GetFileAttributesA(folder) != win::FILE_ATTRIBUTE_DIRECTORY) {
      win::CreateDirectoryA(common::StoreRoot(drive));
      win::CreateDirectoryA(folder);
    }
    path = common::RecordingFile(folder, WindowNumber(), RecordStart);
    RecordFile = win::File::Open(path, win::Access::Write, win::Disposition::CreateAlways);
    RecordHeaderWritten.store(0);
    recordWriteFailed_ = false;
    recordPath_ = path;
    created = RecordFile->IsOpen();
  }
  RequestHeader();
  LogEvent("窗口%d 开始录像", WindowNumber());
  if (!created) LogEvent("窗口%d 无法创建录像文件：%s", WindowNumber(), path.c_str());
}

void ChannelLink::StopRecording() {
  {
    std::lock_guard lock(mutex_);
    if (!RecordFile.has_value()) return;
    RecordHeaderWritten.store(0);
    RecordFile.reset();  // closes the file
    recordPath_.clear();
  }
  LogEvent("窗口%d 停止录像", WindowNumber());
}

void ChannelLink::CheckRecordingRollover() {
  win::SYSTEMTIME start;
  {
    std::lock_guard lock(mutex_);
    if (!RecordFile.has_value()) return;
    start = RecordStart;
  }
  win::SYSTEMTIME now;
  win::GetLocalTime(&now);
  // Whole minutes from the start; a different day of the month means the next day.
  int hours = now.wHour - start.wHour + (now.wDay == start.wDay ? 0 : 24);
  int minutes = hours * 60 - start.wMinute + now.wMinute;
  if (minutes >= 30) {
    StopRecording();
    StartRecording();
  }
}

bool ChannelLink::IsRecording() const {
  std::lock_guard lock(mutex_);
  return RecordFile.has_value();
}

void ChannelLink::RecordHeader() {
  std::string failedPath;
  {
    std::lock_guard lock(mutex_);
    if (!RecordFile.has_value()) return;
    WriteRecordLocked(StreamHeader, kStreamHeaderSize, &failedPath);
    RecordHeaderWritten.store(1);
  }
  if (!failedPath.empty())
    LogEvent("窗口%d 写入录像文件失败：%s", WindowNumber(), failedPath.c_str());
}

void ChannelLink::RecordPayload(const uint8_t* data, size_t size) {
  if (RecordHeaderWritten.load(std::memory_order_relaxed) != 1) return;  // not recording
  std::string failedPath;
  {
    std::lock_guard lock(mutex_);
    if (RecordHeaderWritten.load() != 1) return;
    WriteRecordLocked(data, size, &failedPath);
  }
  if (!failedPath.empty())
    LogEvent("窗口%d 写入录像文件失败：%s", WindowNumber(), failedPath.c_str());
}

void ChannelLink::WriteRecordLocked(const uint8_t* data, size_t size, std::string* failedPath) {
  // A file that could not be created was reported when it was started. After a failed write
  // the file keeps what it had, so it ends cleanly instead of holding a gap.
  if (!RecordFile->IsOpen() || recordWriteFailed_) return;
  if (!RecordFile->Write(data, size)) {
    recordWriteFailed_ = true;
    *failedPath = recordPath_;
  }
}

}  // namespace telvista
