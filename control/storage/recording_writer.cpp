#include "control/storage/recording_writer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace telvista {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kTickPeriod = std::chrono::milliseconds(500);

std::mutex g_hookMutex;
std::function<void()> g_beforeWrite;

// Writes all of it; 0 or the errno of the failure.
int WriteAll(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return EIO;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return 0;
}

}  // namespace

void RecordingWriter::SetBeforeWriteHook(std::function<void()> hook) {
  std::lock_guard lock(g_hookMutex);
  g_beforeWrite = std::move(hook);
}

RecordingWriter::RecordingWriter(Events events, size_t capacity)
    : events_(std::move(events)), capacity_(capacity), ring_(new uint8_t[capacity]) {
  thread_ = std::thread(&RecordingWriter::Run, this);
}

RecordingWriter::~RecordingWriter() {
  {
    std::lock_guard lock(mutex_);
    EndFileLocked();
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

uint64_t RecordingWriter::BeginFile(win::File file) {
  uint64_t id;
  {
    std::lock_guard lock(mutex_);
    if (stop_) return 0;  // shutting down: the file is closed here
    EndFileLocked();
    Segment segment;
    segment.id = id = nextId_++;
    segment.file = std::move(file);
    segments_.push_back(std::move(segment));
  }
  wake_.notify_all();
  return id;
}

void RecordingWriter::EndFile() {
  {
    std::lock_guard lock(mutex_);
    EndFileLocked();
  }
  wake_.notify_all();
}

void RecordingWriter::EndFileLocked() {
  if (!segments_.empty() && segments_.back().end == UINT64_MAX) segments_.back().end = pushed_;
}

RecordingWriter::Push RecordingWriter::Queue(const uint8_t* data, size_t size, bool startsFile) {
  bool wasIdle;
  {
    std::lock_guard lock(mutex_);
    if (segments_.empty() || segments_.back().end != UINT64_MAX) return Push::NoFile;
    const size_t used = static_cast<size_t>(pushed_ - done_);
    const size_t keep = startsFile ? 0 : kHeaderReserve;
    if (used + size + keep > capacity_) return Push::Full;
    // Copy in at most two pieces around the end of the ring.
    const size_t at = static_cast<size_t>(pushed_ % capacity_);
    const size_t first = std::min(size, capacity_ - at);
    std::memcpy(ring_.get() + at, data, first);
    std::memcpy(ring_.get(), data + first, size - first);
    wasIdle = used == 0;
    pushed_ += size;
  }
  // A writer that is busy finds the new bytes when its write returns.
  if (wasIdle) wake_.notify_one();
  return Push::Queued;
}

bool RecordingWriter::WaitWritten(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  const uint64_t target = pushed_;
  return written_.wait_for(lock, timeout, [&] {
    if (done_ < target) return false;
    return segments_.empty() || segments_.front().end == UINT64_MAX ||
           segments_.front().end > target;
  });
}

void RecordingWriter::Run() {
  std::unique_lock lock(mutex_);
  Clock::time_point nextTick = Clock::now() + kTickPeriod;
  for (;;) {
    // Files whose bytes are all written are closed (outside the lock: a close may wait on
    // the disk too).
    if (!segments_.empty() && segments_.front().end != UINT64_MAX &&
        done_ >= segments_.front().end) {
      Segment finished = std::move(segments_.front());
      segments_.pop_front();
      lock.unlock();
      finished.file.Close();
      lock.lock();
      written_.notify_all();
      continue;
    }

    const Clock::time_point now = Clock::now();
    if (now >= nextTick) {
      nextTick = now + kTickPeriod;
      // A file with no name left (its folder was removed) takes bytes that nobody can reach.
      int fd = -1;
      uint64_t candidate = 0;
      if (!segments_.empty()) {
        const Segment& s = segments_.back();
        if (s.end == UINT64_MAX && !s.failed && !s.removedReported && s.file.IsOpen()) {
          fd = s.file.Fd();  // only this thread closes the files
          candidate = s.id;
        }
      }
      lock.unlock();
      // Outside the lock: on a hung file system fstat may block, and the receive thread's
      // Queue must never wait for it.
      struct stat st {};
      if (fd >= 0 && ::fstat(fd, &st) == 0 && st.st_nlink == 0) {
        lock.lock();
        for (Segment& s : segments_)
          if (s.id == candidate) s.removedReported = true;
        lock.unlock();
        if (events_.fileRemoved) events_.fileRemoved(candidate);
      }
      if (events_.tick) events_.tick();
      lock.lock();
      continue;
    }

    const uint64_t limit = segments_.empty() ? done_ : std::min(pushed_, segments_.front().end);
    if (done_ < limit) {
      Segment& s = segments_.front();  // stays in place: only this thread pops
      const size_t at = static_cast<size_t>(done_ % capacity_);
      const size_t n = static_cast<size_t>(std::min<uint64_t>(limit - done_, capacity_ - at));
      const bool skip = s.failed || !s.file.IsOpen();
      const int fd = s.file.Fd();
      lock.unlock();
      int error = 0;
      if (!skip) {
        std::function<void()> hook;
        {
          std::lock_guard hookLock(g_hookMutex);
          hook = g_beforeWrite;
        }
        if (hook) hook();
        error = WriteAll(fd, ring_.get() + at, n);
      }
      lock.lock();
      done_ += n;
      written_.notify_all();
      if (error != 0 && !s.failed) {
        s.failed = true;
        const uint64_t id = s.id;
        lock.unlock();
        if (events_.writeFailed) events_.writeFailed(id, error);
        lock.lock();
      }
      continue;
    }

    if (stop_ && segments_.empty()) break;
    wake_.wait_until(lock, nextTick);
  }
}

}  // namespace telvista
