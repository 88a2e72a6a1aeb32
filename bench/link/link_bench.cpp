// link-bench: N links receiving and recording an R bit/s stream each from dvr-sim (a separate
// process) on loopback for S seconds. Reports the datagrams lost, the CPU of the receiving
// side per link and the heap allocations per datagram; then, as the reference in the same
// run, the same streams taken by bare receivers (poll, recvfrom, write the payload).
//
// With --under-load the same links run three times with busy processes loading every core
// (one per core, or --busy N of them; a plain busy loop): with the receive buffer the links
// ask for now (at least 1 MiB), with the settings' own 32 KB as links asked for before, and
// with the new buffer and a recording writer that stalls 2 s every 10 s. Reported: datagrams
// lost at the socket and datagrams the recorder's queue refused.
//
//   link-bench --dvr-sim PATH [--links 16] [--seconds 60] [--bitrate 4000000]
//              [--base-port 29100] [--buffsize-kb 32] [--under-load 1 [--busy N]]
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/link/alloc_counter.h"
#include "bench/link/null_player.h"
#include "control/link/channel_link.h"
#include "control/link/link_datagram.h"
#include "control/link/udp_socket.h"
#include "control/settings/settings_store.h"
#include "control/storage/recording_writer.h"
#include "platform/paths.h"
#include "platform/prefix.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

struct Options {
  std::string dvrSim;
  int links = 16;
  double seconds = 60;
  long long bitrate = 4000000;
  int basePort = 29100;
  int buffSizeKb = 32;
  bool underLoad = false;
  int busy = 0;  // busy processes; 0 = one per core
};

// One busy process per core for as long as it lives: a plain loop, as a loaded machine.
class BusyLoad {
 public:
  explicit BusyLoad(int processes) {
    for (int i = 0; i < processes; ++i) {
      const pid_t pid = fork();
      if (pid == 0) {
        volatile uint64_t spin = 0;
        for (;;) spin = spin + 1;
      }
      if (pid > 0) pids_.push_back(pid);
    }
  }
  ~BusyLoad() {
    for (pid_t pid : pids_) kill(pid, SIGKILL);
    for (pid_t pid : pids_) waitpid(pid, nullptr, 0);
  }

 private:
  std::vector<pid_t> pids_;
};

// A recording writer that stalls for 2 s every 10 s (each writer thread on its own); counts
// the stalls.
std::atomic<int> g_stalls{0};
void StallWritersEveryTenSeconds() {
  telvista::RecordingWriter::SetBeforeWriteHook([] {
    thread_local Clock::time_point last = Clock::now();
    if (Clock::now() - last < 10s) return;
    g_stalls.fetch_add(1);
    std::this_thread::sleep_for(2s);
    last = Clock::now();
  });
}

class NullWindow : public platform::Window {
 public:
  bool PostMessage(uint32_t, uintptr_t, intptr_t) override { return true; }
  void Invalidate(bool) override {}
};

bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  auto until = Clock::now() + timeout;
  while (!condition()) {
    if (Clock::now() >= until) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec +
         u.ru_stime.tv_usec / 1e6;
}

// dvr-sim as a child process; its stderr (with the per-channel summary) goes to a file.
class SimProcess {
 public:
  SimProcess(const Options& o, const fs::path& output) : output_(output) {
    const std::string channels = std::to_string(o.links), port = std::to_string(o.basePort),
                      rate = std::to_string(o.bitrate),
                      run = std::to_string(static_cast<int>(o.seconds) + 60),
                      after = std::to_string(o.seconds);
    pid_ = fork();
    if (pid_ == 0) {
      FILE* err = std::fopen(output.c_str(), "w");
      if (err != nullptr) dup2(fileno(err), 2);
      execl(o.dvrSim.c_str(), o.dvrSim.c_str(), "--channels", channels.c_str(), "--base-port",
            port.c_str(), "--media", "synthetic", "--bitrate", rate.c_str(), "--run-seconds",
            run.c_str(), "--disconnect-after", after.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~SimProcess() { Finish(); }
  bool Ready() {
    return WaitFor([&] { return Output().find("channel(s) on") != std::string::npos; }, 10s);
  }
  // Ends the simulator (it ends its sessions first) and returns its summary.
  std::string Finish() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      waitpid(pid_, &status, 0);
      pid_ = -1;
    }
    return Output();
  }
  // Stream datagrams sent on channel k, from the summary.
  static unsigned long long Sent(const std::string& summary, int k) {
    std::string key = "ch" + std::to_string(k + 1) + " stream datagrams ";
    auto at = summary.find(key);
    return at == std::string::npos ? 0 : std::stoull(summary.substr(at + key.size()));
  }

 private:
  std::string Output() const {
    std::ifstream in(output_);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  fs::path output_;
  pid_t pid_ = -1;
};

struct Figures {
  unsigned long long sent = 0, received = 0;
  unsigned long long refusedByRecorder = 0;
  double cpuPerLink = 0;  // percent of one core
  double allocationsPerDatagram = -1;
  unsigned long long recordedBytes = 0;
  bool ok = true;
};

Figures RunLinks(const Options& o, const fs::path& work) {
  Figures f;
  platform::Prefix::CreateFresh(work / "prefix");
  static telvista::GlobalConfig config{};
  telvista::LoadSettings(config);
  fs::create_directories(*platform::HostPath(config.DataFolder));  // the event log's home
  telvista::SetLiveSettings(&config);
  for (int k = 0; k < o.links; ++k) {
    telvista::ChannelConfig& c = config.Channels[k];
    std::snprintf(c.ServerIP, sizeof c.ServerIP, "127.0.0.1");
    c.ServerPort = o.basePort + k;
    c.ServerPwd[0] = '\0';
    c.BuffSize = o.buffSizeKb;
  }
  SimProcess sim(o, work / "sim-links.txt");
  if (!sim.Ready()) {
    std::fprintf(stderr, "link-bench: dvr-sim did not start\n");
    f.ok = false;
    return f;
  }
  NullWindow pane;
  std::vector<std::unique_ptr<telvista::ChannelLink>> links;
  for (int k = 0; k < o.links; ++k) {
    links.push_back(std::make_unique<telvista::ChannelLink>());
    links[k]->WindowIndex = k;
    links[k]->VideoWindow = &pane;
    links[k]->Connect();
  }
  auto all = [&](const std::function<bool(telvista::ChannelLink&)>& p) {
    for (auto& l : links)
      if (!p(*l)) return false;
    return true;
  };
  if (!WaitFor([&] { return all([](auto& l) { return l.Streaming.load() == 1; }); }, 10s)) {
    std::fprintf(stderr, "link-bench: not every link is streaming\n");
    f.ok = false;
  }
  for (auto& l : links) l->StartRecording();
  std::vector<int32_t> players;
  for (auto& l : links) players.push_back(l->Player.load());
  auto writes = [&] {
    unsigned long long n = 0;
    for (int32_t h : players) n += null_player::Writes(h);
    return n;
  };
  std::this_thread::sleep_for(1s);  // recordings under way
  // The steady window: from now until shortly before dvr-sim ends the sessions.
  const double window = o.seconds - 3;
  const double cpu0 = CpuSeconds();
  const uint64_t alloc0 = AllocationCount();
  const unsigned long long writes0 = writes();
  std::this_thread::sleep_for(std::chrono::duration<double>(window));
  const double cpu1 = CpuSeconds();
  const uint64_t alloc1 = AllocationCount();
  const unsigned long long writes1 = writes();
  f.cpuPerLink = (cpu1 - cpu0) / window / o.links * 100;
  f.allocationsPerDatagram =
      writes1 > writes0 ? static_cast<double>(alloc1 - alloc0) / (writes1 - writes0) : -1;
  // dvr-sim ends every session with MsgDisconnect; the links stop their recordings and end.
  if (!WaitFor([&] { return all([](auto& l) { return l.WorkerActive.load() == 0; }); }, 30s)) {
    std::fprintf(stderr, "link-bench: links still running; disconnecting them\n");
    for (auto& l : links) l->Disconnect();
    f.ok = false;
  }
  const std::string summary = sim.Finish();
  for (int k = 0; k < o.links; ++k) {
    f.sent += SimProcess::Sent(summary, k);
    f.received += null_player::Writes(players[k]);
    f.refusedByRecorder += links[k]->Recorder().DroppedDatagrams();
  }
  for (auto& l : links) l->WaitRecordingWritten(60s);
  for (auto& entry : fs::recursive_directory_iterator(work / "prefix"))
    if (entry.is_regular_file() && entry.path().extension() == ".Mp4")
      f.recordedBytes += entry.file_size();
  links.clear();
  telvista::SetLiveSettings(nullptr);
  return f;
}

// The reference: per stream one thread that connects, then polls, receives and appends each
// payload to a file, until the server disconnects.
Figures RunBareReceivers(const Options& o, const fs::path& work) {
  Figures f;
  SimProcess sim(o, work / "sim-bare.txt");
  if (!sim.Ready()) {
    f.ok = false;
    return f;
  }
  std::vector<std::atomic<unsigned long long>> received(o.links);
  std::vector<std::thread> threads;
  const auto deadline = Clock::now() + std::chrono::duration<double>(o.seconds + 30);
  for (int k = 0; k < o.links; ++k) {
    threads.emplace_back([&, k] {
      int fd = telvista::OpenUdpSocket(INADDR_ANY, 0);
      int size = o.buffSizeKb * 1024;
      setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
      FILE* out = std::fopen((work / ("bare" + std::to_string(k) + ".ts")).c_str(), "wb");
      std::setvbuf(out, nullptr, _IONBF, 0);
      auto server = telvista::MakeAddress("127.0.0.1", static_cast<uint16_t>(o.basePort + k));
      auto connect = telvista::BuildConnect("");
      telvista::SendDatagramTo(fd, server, connect.data(), connect.size());
      uint8_t buffer[telvista::kReceiveSize];
      while (Clock::now() < deadline) {
        if (telvista::WaitReadable(fd, 100) != 1) continue;
        ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        telvista::ReceivedDatagram d;
        if (n < 0 || !telvista::ParseDatagram(buffer, static_cast<size_t>(n), &d)) continue;
        if (d.type == telvista::MsgDisconnect) break;
        if (d.type == telvista::MsgStream) {
          std::fwrite(d.data, 1, static_cast<size_t>(d.length), out);
          received[k].fetch_add(1, std::memory_order_relaxed);
        }
      }
      std::fclose(out);
      telvista::CloseUdpSocket(fd);
    });
  }
  std::this_thread::sleep_for(2s);
  const double window = o.seconds - 4;
  const double cpu0 = CpuSeconds();
  std::this_thread::sleep_for(std::chrono::duration<double>(window));
  f.cpuPerLink = (CpuSeconds() - cpu0) / window / o.links * 100;
  for (auto& t : threads) t.join();
  const std::string summary = sim.Finish();
  for (int k = 0; k < o.links; ++k) {
    f.sent += SimProcess::Sent(summary, k);
    f.received += received[k].load();
  }
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string a = argv[i], v = argv[i + 1];
    if (a == "--dvr-sim")
      o.dvrSim = v;
    else if (a == "--links")
      o.links = std::atoi(v.c_str());
    else if (a == "--seconds")
      o.seconds = std::atof(v.c_str());
    else if (a == "--bitrate")
      o.bitrate = std::atoll(v.c_str());
    else if (a == "--base-port")
      o.basePort = std::atoi(v.c_str());
    else if (a == "--buffsize-kb")
      o.buffSizeKb = std::atoi(v.c_str());
    else if (a == "--under-load")
      o.underLoad = std::atoi(v.c_str()) != 0;
    else if (a == "--busy")
      o.busy = std::atoi(v.c_str());
  }
  if (o.dvrSim.empty() || o.links < 1 || o.links > telvista::kWindowCount || o.seconds < 8 ||
      o.seconds > 600) {
    std::fprintf(stderr,
                 "usage: link-bench --dvr-sim PATH [--links 1..16] [--seconds 8..600] "
                 "[--bitrate BPS] [--base-port P] [--buffsize-kb K]\n");
    return 2;
  }
  char tmpl[] = "/tmp/link-bench-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) return 1;
  const fs::path work = tmpl;

  auto lost = [](const Figures& f) {
    return f.sent >= f.received ? static_cast<long long>(f.sent - f.received)
                                : -static_cast<long long>(f.received - f.sent);
  };
  if (o.underLoad) {
    const long cores = o.busy > 0 ? o.busy : sysconf(_SC_NPROCESSORS_ONLN);
    std::printf(
        "%d links x %.1f Mbit/s from dvr-sim on loopback, %.0f s each run, BuffSize %d KB, %ld "
        "busy processes\n",
        o.links, o.bitrate / 1e6, o.seconds, o.buffSizeKb, cores);
    struct Run {
      const char* name;
      int64_t minimumBuffer;
      bool stall;
      Figures f;
    } runs[] = {{"buffer >= 1 MiB", 1 << 20, false, {}},
                {"buffer BuffSize only (32 KB)", 0, false, {}},
                {"buffer >= 1 MiB, writer stalls", 1 << 20, true, {}}};
    bool ok = true;
    int n = 0;
    for (Run& r : runs) {
      telvista::ChannelLink::SetMinimumReceiveBuffer(r.minimumBuffer);
      if (r.stall) StallWritersEveryTenSeconds();
      BusyLoad load(static_cast<int>(cores));
      r.f = RunLinks(o, work / ("run" + std::to_string(n++)));
      telvista::RecordingWriter::SetBeforeWriteHook(nullptr);
      ok = ok && r.f.ok;
    }
    std::printf("%-32s %14s %14s %14s %12s\n", "", "sent", "received", "lost at socket",
                "refused by recorder");
    for (const Run& r : runs)
      std::printf("%-32s %14llu %14llu %14lld %12llu\n", r.name, r.f.sent, r.f.received, lost(r.f),
                  r.f.refusedByRecorder);
    std::printf("writer stalls of 2 s in the last run: %d\n", g_stalls.load());
    std::error_code ec;
    fs::remove_all(work, ec);
    return ok ? 0 : 1;
  }

  std::printf(
      "%d links x %.1f Mbit/s from dvr-sim on loopback, %.0f s each run, BuffSize %d KB (the "
      "links ask for at least 1 MiB; the bare receivers for BuffSize)\n",
      o.links, o.bitrate / 1e6, o.seconds, o.buffSizeKb);
  Figures link = RunLinks(o, work);
  Figures bare = RunBareReceivers(o, work);
  std::printf("%-34s %14s %14s\n", "", "ChannelLink", "bare receiver");
  std::printf("%-34s %14llu %14llu\n", "stream datagrams sent", link.sent, bare.sent);
  std::printf("%-34s %14llu %14llu\n", "stream datagrams received", link.received, bare.received);
  std::printf("%-34s %14lld %14lld\n", "lost", lost(link), lost(bare));
  std::printf("%-34s %13.2f%% %13.2f%%\n", "receiving CPU per link (one core)", link.cpuPerLink,
              bare.cpuPerLink);
  std::printf("%-34s %14.4f %14s\n", "heap allocations per datagram", link.allocationsPerDatagram,
              "-");
  std::printf("%-34s %14llu %14s\n", "bytes recorded (all files)", link.recordedBytes, "-");
  std::error_code ec;
  fs::remove_all(work, ec);
  return link.ok && bare.ok ? 0 : 1;
}
