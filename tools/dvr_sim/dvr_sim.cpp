/*
 * Owns one run of simulated channels and the optional locating service. Start checks the address,
 * creates the RunContext they all share and binds one SimChannel per channel. It builds the locate
 * table from the bound addresses and binds the locating service, and only after every bind has
 * succeeded does it start any thread. Stop and WaitEnded act through the shared stop flag and each
 * part's Finished. The per-channel queries forward to channels_.at, which throws for a channel out
 * of range.
 */
#include "tools/dvr_sim/dvr_sim.h"

#include <arpa/inet.h>

#include <cstdio>
#include <thread>

#include "control/link/udp_socket.h"
#include "tools/dvr_sim/locate_service.h"
#include "tools/dvr_sim/sim_channel.h"

namespace dvrsim {

bool IsLoopback(const sockaddr_in& address) {
  return address.sin_family == AF_INET && (ntohl(address.sin_addr.s_addr) >> 24) == 127;
}

DvrSim::DvrSim(DvrSimOptions options)
    : options_(std::move(options)), log_(std::make_unique<SentLog>(options_.log)) {}

DvrSim::~DvrSim() {
  Stop();
}

bool DvrSim::Start() {
  if (run_) return false;
  sockaddr_in local = telvista::MakeAddress(options_.address.c_str(), 0);
  // Only the address is checked here, since the port is set per socket below; zero or negative
  // channel counts are refused.
  if (!IsLoopback(local) || options_.channels < 1) return false;
  run_.reset(new RunContext{options_, *log_, Clock::now()});
  std::map<std::string, std::pair<int, sockaddr_in>> numbers;
  for (int k = 0; k < options_.channels; ++k) {
    auto channel = std::make_unique<SimChannel>(k, *run_);
    // With basePort 9100, channel 3 binds 9103; a basePort of 0 leaves every channel's port to the
    // system.
    local.sin_port =
        htons(options_.basePort == 0 ? 0 : static_cast<uint16_t>(options_.basePort + k));
    if (!channel->Bind(local)) {
      log_->Event("cannot bind channel " + std::to_string(k + 1));
      // No thread has started yet, so destroying the channels is all the cleanup there is;
      // resetting run_ makes Stop a no-op and lets Start be called again.
      channels_.clear();
      run_.reset();
      return false;
    }
    // The table is keyed by each channel's locate text, and its address is read back from the
    // bound socket, so ports the system chose are reported as they really are.
    numbers[LocateNumber(k)] = {k, channel->Address()};
    channels_.push_back(std::move(channel));
  }
  if (options_.locate) {
    locate_ = std::make_unique<LocateService>(*run_, std::move(numbers));
    local.sin_port = htons(options_.locatePort);
    if (!locate_->Bind(local)) {
      log_->Event("cannot bind the locating service");
      locate_.reset();
      channels_.clear();
      run_.reset();
      return false;
    }
    locate_->Start();
  }
  for (auto& channel : channels_) channel->Start();
  return true;
}

void DvrSim::Stop() {
  if (!run_) return;
  // The flag is set first because LocateService::Stop joins a thread that only leaves its loop
  // when it sees this flag or a time bound.
  run_->stop.store(true);
  for (auto& channel : channels_) channel->Stop();
  if (locate_) locate_->Stop();
}

bool DvrSim::WaitEnded(std::chrono::milliseconds timeout) {
  auto until = Clock::now() + timeout;
  for (;;) {
    bool ended = true;
    for (auto& channel : channels_) ended = ended && channel->Finished();
    if (locate_) ended = ended && locate_->Finished();
    if (ended) return true;
    if (Clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

uint16_t DvrSim::ChannelPort(int channel) const {
  return channels_.at(channel)->Port();
}
uint16_t DvrSim::LocatePort() const {
  return locate_ ? locate_->Port() : 0;
}

std::string DvrSim::LocateNumber(int channel) const {
  char text[32];
  // %.4d pads to at least four digits: secuRand 0, secuIdBase 1 and channel 2 give "00003".
  std::snprintf(text, sizeof text, "%.4d%d", options_.secuRand, options_.secuIdBase + channel);
  return text;
}

void DvrSim::SendNotice(int channel, const std::string& text) {
  channels_.at(channel)->SendNotice(text);
}
void DvrSim::SendError(int channel, const std::string& text) {
  channels_.at(channel)->SendError(text);
}
void DvrSim::SendDisconnect(int channel) {
  channels_.at(channel)->SendDisconnect();
}
bool DvrSim::SessionActive(int channel) const {
  return channels_.at(channel)->SessionActive();
}

int DvrSim::ReceivedCount(int channel, int32_t type) const {
  // Every negative channel, not only -1, asks the locating service, and gives 0 when there is
  // none.
  if (channel < 0) return locate_ ? locate_->ReceivedCount(type) : 0;
  return channels_.at(channel)->ReceivedCount(type);
}

std::vector<std::string> DvrSim::Commands(int channel) const {
  return channels_.at(channel)->Commands();
}

void DvrSim::View(int channel, int* pan, int* tilt, int* zoom) const {
  channels_.at(channel)->View(pan, tilt, zoom);
}

}  // namespace dvrsim
