// DVR servers for the live wall benchmark that replay recordings instead of encoding live:
// channel k streams the file given for it (a recording: the 1024-byte header, then the
// transport stream), its packets spread evenly over the file's duration, so that serving 16
// D1 channels costs next to nothing and the receiving side is measured alone. The same files
// are what the reference decodes.
//   replay_servers --seconds-per-file S --run-seconds R --password P [--channels N]
//                  [--start-step T] [--timing FILE] FILE...
// --channels N serves N channels, channel k the file k modulo the number of files; with
// --start-step T channel k starts k x T seconds into its file (so that channels sharing a file
// do not show the same picture, and key frames do not all come at once). --timing FILE gets a
// line "channel K start_ns NS first_packet P" when channel K starts streaming: NS on the
// monotonic clock (steady_clock, the same in every process), P the packet of the file's body
// it starts with; packet P + i is due NS + i x S / packets of the file.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tools/dvr_sim/dvr_sim.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) {
  g_stop = 1;
}

constexpr size_t kHeaderSize = 1024;

std::mutex g_timingMutex;
FILE* g_timing = nullptr;

class ReplaySource : public dvrsim::StreamSource {
 public:
  ReplaySource(std::shared_ptr<const std::vector<uint8_t>> file, double seconds, int channel,
               double startSeconds)
      : file_(std::move(file)),
        packets_((file_->size() - kHeaderSize) / dvrsim::kTsPacketSize),
        seconds_(seconds),
        channel_(channel),
        first_(packets_ == 0 ? 0
                             : static_cast<size_t>(startSeconds / seconds * static_cast<double>(packets_)) %
                                   packets_) {}

  const uint8_t* Header() const override { return file_->data(); }

  int NextPackets(uint8_t* out, int maxPackets, std::chrono::microseconds* due) override {
    if (packets_ == 0) return 0;
    if (next_ == 0 && g_timing != nullptr) {
      // The session's clock starts now: its first packets are due at once.
      const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                          std::chrono::steady_clock::now().time_since_epoch())
                          .count();
      std::lock_guard lock(g_timingMutex);
      std::fprintf(g_timing, "channel %d start_ns %lld first_packet %zu\n", channel_,
                   static_cast<long long>(ns), first_);
      std::fflush(g_timing);
    }
    const size_t index = (first_ + next_) % packets_;  // the file starts again at its end
    const int n = static_cast<int>(std::min<size_t>(maxPackets, packets_ - index));
    *due = std::chrono::microseconds(static_cast<int64_t>(next_ * seconds_ * 1e6 / packets_));
    std::memcpy(out, file_->data() + kHeaderSize + index * dvrsim::kTsPacketSize,
                n * dvrsim::kTsPacketSize);
    next_ += n;
    return n;
  }

 private:
  std::shared_ptr<const std::vector<uint8_t>> file_;
  size_t packets_;
  double seconds_;
  int channel_;
  size_t first_;     // the packet of the body the stream starts with
  size_t next_ = 0;  // packets handed out, over all rounds
};

}  // namespace

int main(int argc, char** argv) {
  dvrsim::DvrSimOptions options;
  options.basePort = 9100;
  options.log.keepDatagrams = false;
  double seconds = 60;
  double startStep = 0;
  int channels = 0;
  std::vector<std::shared_ptr<const std::vector<uint8_t>>> files;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--seconds-per-file" && i + 1 < argc) {
      seconds = std::atof(argv[++i]);
    } else if (a == "--run-seconds" && i + 1 < argc) {
      options.maxRunTime = std::chrono::seconds(std::atoi(argv[++i]));
    } else if (a == "--password" && i + 1 < argc) {
      options.password = argv[++i];
    } else if (a == "--channels" && i + 1 < argc) {
      channels = std::atoi(argv[++i]);
    } else if (a == "--start-step" && i + 1 < argc) {
      startStep = std::atof(argv[++i]);
    } else if (a == "--timing" && i + 1 < argc) {
      g_timing = std::fopen(argv[++i], "w");
      if (g_timing == nullptr) {
        std::fprintf(stderr, "replay_servers: cannot write %s\n", argv[i]);
        return 2;
      }
    } else if (a == "--base-port" && i + 1 < argc) {
      options.basePort = static_cast<uint16_t>(std::atoi(argv[++i]));
    } else {
      std::ifstream in(a, std::ios::binary);
      auto bytes = std::make_shared<std::vector<uint8_t>>(std::istreambuf_iterator<char>(in),
                                                          std::istreambuf_iterator<char>());
      if (bytes->size() <= kHeaderSize) {
        std::fprintf(stderr, "replay_servers: %s is not a recording\n", a.c_str());
        return 2;
      }
      files.push_back(std::move(bytes));
    }
  }
  if (files.empty() || seconds <= 0) {
    std::fprintf(stderr,
                 "usage: replay_servers [--seconds-per-file S] [--run-seconds R] "
                 "[--password P] [--base-port P] [--channels N] [--start-step T] "
                 "[--timing FILE] FILE...\n");
    return 2;
  }
  options.channels = channels > 0 ? channels : static_cast<int>(files.size());
  options.source = [files, seconds,
                    startStep](int channel) -> std::unique_ptr<dvrsim::StreamSource> {
    return std::make_unique<ReplaySource>(files[static_cast<size_t>(channel) % files.size()],
                                          seconds, channel, channel * startStep);
  };
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  dvrsim::DvrSim sim(options);
  if (!sim.Start()) {
    std::fprintf(stderr, "replay_servers: cannot start (are the ports free?)\n");
    return 1;
  }
  std::fprintf(stderr, "replay_servers: serving %d channels from port %d\n", options.channels,
               sim.ChannelPort(0));
  while (!g_stop && !sim.WaitEnded(std::chrono::milliseconds(100))) {
  }
  sim.Stop();
  return 0;
}
