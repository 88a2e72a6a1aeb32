// LiveRecorder: records one window's stream into files of the recording store, one file per
// start and half hour, each the 1024-byte stream header followed by the stream payloads as
// they arrived. The channel link owns one; any other source of the same stream format can
// own one too.
//
// Threads: Start, Stop, RolloverDue and the queries run on the UI thread; OnHeader and
// OnPayload on the source's receive thread, which only copies into the writer's queue
// (recording_writer.h) and never waits on the disk. The writer thread reports failures back
// here, and this recorder then carries on by itself:
// - a write that fails (disk full, I/O error, drive gone): the file is closed as it is (what
//   it holds stays playable), the storage housekeeping frees space or chooses another drive,
//   and recording continues in a new file within 2 s, or as soon as a drive has space again;
// - a file whose folder was removed: logged, and recording continues in a new file.
// A new file after a failure never replaces an existing one: it takes the next free second
// as its name.
//
// The file being recorded is marked in use (platform/file_in_use.h), so loop recording never
// deletes it.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "control/storage/recording_writer.h"
#include "platform/win_types.h"

namespace telvista {

class LiveRecorder {
 public:
  // `requestHeader` asks the source for a fresh stream header (the link sends MsgHeader); it
  // is called after every new file is opened, on the calling thread or the writer's.
  explicit LiveRecorder(std::function<void()> requestHeader);
  // Ends the current file after its queued bytes and waits for the writer.
  ~LiveRecorder();
  LiveRecorder(const LiveRecorder&) = delete;
  LiveRecorder& operator=(const LiveRecorder&) = delete;

  // Not recording: opens X:\NexrecFile\YYYYMMDD\WWHHMMSS.Mp4 (window `windowNumber` 1..16,
  // X the housekeeper's recording drive, or 'C' + MemCurrentDisk without one), replacing a
  // file of that name, asks for a header and logs "窗口%d 开始录像". A file that cannot be
  // created is logged; recording then counts as started and a new file is tried twice a
  // second.
  void Start(int windowNumber);
  // Recording: the file ends after its queued bytes; logs "窗口%d 停止录像" once.
  void Stop();
  // Recording for 30 or more whole minutes of the clock since the current file started.
  bool RolloverDue() const;
  bool IsRecording() const;
  // The current file has its header and takes the stream.
  bool HasHeader() const { return headerWritten_.load() == 1; }
  // Waits until everything queued so far is in its files and ended files are closed.
  bool WaitWritten(std::chrono::milliseconds timeout);
  // Datagrams refused because the writer's queue was full, over the recorder's life.
  uint64_t DroppedDatagrams() const { return droppedTotal_.load(); }

  // The source's receive thread. A complete header: the current file takes it (the first
  // one starts the file); a payload: the file takes it once it has its header.
  void OnHeader(const uint8_t* header, size_t size);
  void OnPayload(const uint8_t* data, size_t size);

 private:
  struct Opened;
  Opened OpenFile(int window, bool automatic) const;
  void Install(Opened&& opened);  // under mutex_
  void EndCurrentLocked();
  std::string PathOf(uint64_t file) const;  // under mutex_
  // Writer thread.
  void OnWriteFailed(uint64_t file, int error);
  void OnFileRemoved(uint64_t file);
  void TryNewFile();

  const std::function<void()> requestHeader_;

  mutable std::mutex mutex_;
  bool recording_ = false;  // between Start and Stop
  bool closing_ = false;
  uint64_t generation_ = 0;  // changes with every Start and Stop
  int window_ = 0;
  uint64_t file_ = 0;  // the writer's number of the file taking data; 0 = none
  win::SYSTEMTIME start_{};
  char drive_ = 'C';
  std::deque<std::pair<uint64_t, std::string>> paths_;  // recent files' numbers and paths
  std::atomic<int> headerWritten_{0};
  // A new file is due (the last one failed or vanished), not before retryAt_.
  bool needNewFile_ = false;
  std::chrono::steady_clock::time_point retryAt_{};
  int failuresInRow_ = 0;
  std::chrono::steady_clock::time_point fileStarted_{};
  uint64_t dropped_ = 0;  // this file
  std::atomic<uint64_t> droppedTotal_{0};
  std::unique_ptr<RecordingWriter> writer_;
};

}  // namespace telvista
