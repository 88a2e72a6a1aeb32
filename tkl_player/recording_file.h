// One open recording: a read-only descriptor shared by the threads of a file session (the
// indexer, the decoder, the key-frame queries), read with pread so that they never share a
// file position. Counts the bytes read, for the session's statistics.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>

namespace tkl {

class RecordingFile {
 public:
  // Null when the file cannot be opened.
  static std::shared_ptr<RecordingFile> Open(const std::filesystem::path& path);
  ~RecordingFile();
  RecordingFile(const RecordingFile&) = delete;
  RecordingFile& operator=(const RecordingFile&) = delete;

  // Size when it was opened: a recording still being written plays up to there.
  uint64_t Size() const { return size_; }
  // Reads up to `size` bytes at `pos` (fewer at the end or on an error).
  size_t Read(uint64_t pos, uint8_t* data, size_t size) const;
  // Tells the kernel the file will be read from start to end (read-ahead).
  void AdviseSequential() const;
  uint64_t BytesRead() const { return bytesRead_.load(std::memory_order_relaxed); }

 private:
  RecordingFile(int fd, uint64_t size) : fd_(fd), size_(size) {}

  const int fd_;
  const uint64_t size_;
  mutable std::atomic<uint64_t> bytesRead_{0};
};

}  // namespace tkl
