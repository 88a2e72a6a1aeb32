// The writer of a live recorder: recording bytes go through a bounded queue to a thread of
// its own that writes them, so that a slow or stalled disk never holds up the thread that
// receives the stream.
//
// The queue is one ring of bytes (4 MiB by default: 8 s of a 4 Mbit/s stream) shared by the
// files of one recorder in turn: bytes queued after BeginFile go into that file, and a file
// is closed once its bytes are written. A push is all or nothing: when the ring is full the
// datagram is refused whole (the caller counts it), so a file never holds half a datagram
// and playback resumes cleanly after the gap. Blocking instead would only move the loss to
// the socket, where it also stops the live picture.
//
// The writer thread reports, outside its lock: a write that failed (the rest of that file's
// bytes are discarded, and the file is closed once its owner ends it), a file whose last
// name is gone (its folder was removed), and a tick twice a second.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/files.h"

namespace telvista {

class RecordingWriter {
 public:
  struct Events {
    std::function<void(uint64_t file, int error)> writeFailed;
    std::function<void(uint64_t file)> fileRemoved;
    std::function<void()> tick;
  };
  enum class Push { Queued, Full, NoFile };

  static constexpr size_t kDefaultCapacity = 4u << 20;
  // Space a payload leaves free, so that the header a new file starts with always fits.
  static constexpr size_t kHeaderReserve = 1024;

  explicit RecordingWriter(Events events, size_t capacity = kDefaultCapacity);
  // Writes out what is queued, closes every file, ends the thread.
  ~RecordingWriter();
  RecordingWriter(const RecordingWriter&) = delete;
  RecordingWriter& operator=(const RecordingWriter&) = delete;

  // Bytes queued from now on go into `file`; the previous file ends here. Returns the file's
  // number, which the events carry.
  uint64_t BeginFile(win::File file);
  // The current file ends here; pushes are refused until the next BeginFile.
  void EndFile();
  // Queues all of `data` for the current file, or nothing. `startsFile`: the header that
  // begins a file, which may use the reserve.
  Push Queue(const uint8_t* data, size_t size, bool startsFile);
  // Waits until everything queued before the call is written and every ended file closed.
  bool WaitWritten(std::chrono::milliseconds timeout);

  // Benchmarks and tests: called on the writer thread before every write (a slow disk).
  static void SetBeforeWriteHook(std::function<void()> hook);

 private:
  struct Segment {
    uint64_t id = 0;
    win::File file;
    uint64_t end = UINT64_MAX;  // stream position where the file ends; MAX = still open
    bool failed = false;
    bool removedReported = false;
  };
  void Run();
  void EndFileLocked();

  const Events events_;
  const size_t capacity_;
  std::unique_ptr<uint8_t[]> ring_;

  mutable std::mutex mutex_;
  std::condition_variable wake_;     // the writer: data, a file ended, stop
  std::condition_variable written_;  // WaitWritten
  std::deque<Segment> segments_;     // front: the file being written
  uint64_t pushed_ = 0;              // stream positions: bytes ever queued / written
  uint64_t done_ = 0;
  uint64_t nextId_ = 1;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace telvista
