// dvr-sim's log: every datagram it sent (with its bytes, for tests to compare recordings
// with), counts by channel and type, and text lines for a log file or a sink.
#pragma once

#include <netinet/in.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace dvrsim {

struct SentLogOptions {
  // Keep every datagram with its bytes (off for long load runs: counts are always kept).
  bool keepDatagrams = true;
  // A text file that gets one line per datagram sent and per event; empty = none.
  std::string textPath;
  // Also receives each event line (not the per-datagram lines); called from any thread.
  std::function<void(const std::string&)> eventSink;
};

struct SentDatagram {
  int channel = 0;                  // -1: the locating service
  std::chrono::microseconds at{0};  // since the run started
  sockaddr_in to{};
  int32_t type = 0;
  int32_t length = 0;
  std::vector<uint8_t> bytes;  // the whole datagram
};

class SentLog {
 public:
  explicit SentLog(SentLogOptions options);
  ~SentLog();
  SentLog(const SentLog&) = delete;
  SentLog& operator=(const SentLog&) = delete;

  // Thread-safe.
  void Record(int channel, const sockaddr_in& to, const uint8_t* data, size_t size);
  void Event(const std::string& line);

  // Copies of what was kept, in sending order (channel < -1: all channels).
  std::vector<SentDatagram> Datagrams(int channel) const;
  uint64_t Count(int channel, int32_t type) const;
  uint64_t TotalSent() const;

 private:
  std::chrono::microseconds Now() const;

  SentLogOptions options_;
  std::chrono::steady_clock::time_point start_;
  mutable std::mutex mutex_;
  std::vector<SentDatagram> datagrams_;
  std::map<std::pair<int, int32_t>, uint64_t> counts_;
  uint64_t total_ = 0;
  FILE* text_ = nullptr;
};

}  // namespace dvrsim
