/*
 * Keeps the run's record of sent datagrams under one mutex. Record counts each datagram by channel
 * and type, can keep a copy of its bytes, and writes a line to the text file. Event writes a
 * flushed line and passes it on to the sink. The query methods return copies or counts taken under
 * the same lock, and all times count from construction.
 */
#include "tools/dvr_sim/sent_log.h"

#include <arpa/inet.h>

#include "control/link/link_datagram.h"
#include "control/link/udp_socket.h"

namespace dvrsim {

SentLog::SentLog(SentLogOptions options)
    : options_(std::move(options)), start_(std::chrono::steady_clock::now()) {
  // A file that cannot be opened leaves text_ null, so text lines are skipped.
  if (!options_.textPath.empty()) text_ = std::fopen(options_.textPath.c_str(), "w");
}

SentLog::~SentLog() {
  if (text_ != nullptr) std::fclose(text_);
}

std::chrono::microseconds SentLog::Now() const {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                               start_);
}

void SentLog::Record(int channel, const sockaddr_in& to, const uint8_t* data, size_t size) {
  // Type and length are the first two 32-bit fields; a datagram too short for either is counted
  // with 0.
  int32_t type = size >= 4 ? telvista::ReadInt32(data) : 0;
  int32_t length = size >= 8 ? telvista::ReadInt32(data + 4) : 0;
  std::lock_guard lock(mutex_);
  ++counts_[{channel, type}];
  ++total_;
  auto at = Now();
  if (options_.keepDatagrams) {
    SentDatagram d;
    d.channel = channel;
    d.at = at;
    d.to = to;
    d.type = type;
    d.length = length;
    d.bytes.assign(data, data + size);
    datagrams_.push_back(std::move(d));
  }
  if (text_ != nullptr) {
    char dotted[16];
    // Times print as seconds and microseconds, e.g. 2500000 µs as 2.500000, and channels print
    // 1-based; unlike Event, this line is not flushed.
    std::fprintf(text_, "%lld.%06lld ch%d -> %s:%d type=%d length=%d size=%zu\n",
                 static_cast<long long>(at.count() / 1000000),
                 static_cast<long long>(at.count() % 1000000), channel + 1,
                 telvista::FormatIPv4(to.sin_addr, dotted), ntohs(to.sin_port), type, length, size);
  }
}

void SentLog::Event(const std::string& line) {
  {
    std::lock_guard lock(mutex_);
    if (text_ != nullptr) {
      auto at = Now();
      std::fprintf(text_, "%lld.%06lld %s\n", static_cast<long long>(at.count() / 1000000),
                   static_cast<long long>(at.count() % 1000000), line.c_str());
      std::fflush(text_);
    }
  }
  // The sink is called after the lock is released.
  if (options_.eventSink) options_.eventSink(line);
}

std::vector<SentDatagram> SentLog::Datagrams(int channel) const {
  std::lock_guard lock(mutex_);
  std::vector<SentDatagram> out;
  for (const auto& d : datagrams_)
    if (channel < -1 || d.channel == channel) out.push_back(d);
  return out;
}

uint64_t SentLog::Count(int channel, int32_t type) const {
  std::lock_guard lock(mutex_);
  auto it = counts_.find({channel, type});
  return it == counts_.end() ? 0 : it->second;
}

uint64_t SentLog::TotalSent() const {
  std::lock_guard lock(mutex_);
  return total_;
}

}  // namespace dvrsim
