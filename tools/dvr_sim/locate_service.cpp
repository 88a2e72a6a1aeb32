/*
 * Answers locate requests on a thread of its own. Bind opens the socket and Start runs Run, which
 * waits up to 20 ms at a time and stops on the shared stop flag, the run's time bound or the
 * abrupt-end time. It hands each datagram of at least 8 bytes to OnDatagram, which counts every
 * type under the mutex, because ReceivedCount reads the counts from other threads. For MsgLocate
 * it looks up the text after the 8-byte head, answers a known number with the channel's socket
 * address and only logs an unknown one.
 */
#include "tools/dvr_sim/locate_service.h"

#include <sys/socket.h>

#include <cstring>

#include "control/link/link_datagram.h"
#include "control/link/udp_socket.h"

namespace dvrsim {

LocateService::LocateService(RunContext& run,
                             std::map<std::string, std::pair<int, sockaddr_in>> numbers)
    : run_(run), numbers_(std::move(numbers)) {}

LocateService::~LocateService() {
  Stop();
  telvista::CloseUdpSocket(fd_);
}

bool LocateService::Bind(const sockaddr_in& local) {
  fd_ = telvista::OpenUdpSocket(ntohl(local.sin_addr.s_addr), ntohs(local.sin_port));
  if (fd_ < 0) return false;
  port_ = telvista::LocalPort(fd_);
  return true;
}

void LocateService::Start() {
  thread_ = std::thread(&LocateService::Run, this);
}

void LocateService::Stop() {
  if (thread_.joinable()) thread_.join();
  // Join comes before the flag, so Finished is true only once the thread has really ended; Run
  // also sets it when it ends by itself.
  finished_.store(true);
}

void LocateService::Run() {
  const FaultOptions& faults = run_.options.faults;
  const Clock::time_point runEnd = run_.start + run_.options.maxRunTime;
  // Computed even when abruptEndAfter is negative; the check in the loop ignores it then.
  const Clock::time_point abruptAt =
      run_.start + std::chrono::duration_cast<Clock::duration>(
                       std::chrono::duration<double>(faults.abruptEndAfter));
  uint8_t buffer[2048];
  while (!run_.stop.load()) {
    Clock::time_point now = Clock::now();
    if (now >= runEnd || (faults.abruptEndAfter >= 0 && now >= abruptAt)) break;
    // The short wait lets the loop notice the stop flag and the deadlines within about 20 ms.
    if (telvista::WaitReadable(fd_, 20) != 1) continue;
    sockaddr_in from{};
    socklen_t fromSize = sizeof from;
    ssize_t n = recvfrom(fd_, buffer, sizeof buffer, MSG_DONTWAIT,
                         reinterpret_cast<sockaddr*>(&from), &fromSize);
    if (n >= 8) OnDatagram(buffer, static_cast<size_t>(n), from);
  }
  finished_.store(true);
}

void LocateService::OnDatagram(const uint8_t* data, size_t size, const sockaddr_in& from) {
  const int32_t type = telvista::ReadInt32(data);
  {
    std::lock_guard lock(mutex_);
    ++received_[type];
  }
  if (type != telvista::MsgLocate) return;
  // strnlen stops at the datagram's end when the text has no terminator; the size check in Run
  // keeps size - 8 from going below zero.
  std::string number(reinterpret_cast<const char*>(data + 8),
                     strnlen(reinterpret_cast<const char*>(data + 8), size - 8));
  auto it = numbers_.find(number);
  if (it == numbers_.end()) {
    run_.log.Event("locate " + number + ": unknown");
    return;
  }
  uint8_t address[telvista::kSocketAddressSize];
  telvista::WriteSocketAddress(it->second.second, address);
  uint8_t out[8 + telvista::kSocketAddressSize];
  size_t n = telvista::BuildDatagram(telvista::MsgLocate, telvista::kSocketAddressSize, address,
                                     sizeof address, out);
  // Channel -1 marks the locating service's datagrams in the sent log.
  SendLogged(run_, -1, fd_, from, out, n);
  run_.log.Event("locate " + number + ": channel " + std::to_string(it->second.first + 1));
}

int LocateService::ReceivedCount(int32_t type) const {
  std::lock_guard lock(mutex_);
  auto it = received_.find(type);
  return it == received_.end() ? 0 : it->second;
}

}  // namespace dvrsim
