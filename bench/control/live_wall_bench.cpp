// The container showing live channels, measured from inside the process: after every pane
// shows a picture, a window of N seconds in which the process's CPU time, resident memory,
// the pictures each pane painted and how late each was are counted.
// The prefix must be installed (telvista-install --demo-ini) with the servers running.
//   live_wall_bench [--seconds N] [--fps F] [--panes P] [--timing FILE --start-step T
//                    --seconds-per-file S] [--samples CSV] [--busy-from A --busy-until B
//                    --busy-cores C] [RECORDING...]
// With the recordings the servers replay (channel k plays recording k modulo their count)
// and the servers' timing file, every picture painted is matched with the moment the server
// was due to send the last datagram of it: the delay from sending to the screen. --samples
// writes a line a second (the media library's decoding step and pressure, pictures a second
// of each pane). --busy-* runs C processes that keep a core busy each from A to B seconds
// into the window (the figure of the steps).
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/qt/qt_prompt_service.h"
#include "platform/qt/video_widget.h"
#include "tkl_player/TKL_PlayerExt.h"
#include "tkl_player/ts_demuxer.h"
#include "tools/telvista_host/host_window.h"

namespace {

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// A line of /proc/self/status in kB ("VmRSS", "VmHWM").
long StatusKb(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key) + 1);
  return -1;
}

// Runs the event loop for `ms` milliseconds, as the container's own loop would, waiting for
// events rather than polling for them.
void Pump(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// A recording as the servers replay it: for each picture (by its time stamp in ms, as the
// library hands it to the window) the body packet that holds its last byte.
struct Recording {
  size_t packets = 0;
  std::map<int64_t, size_t> lastPacket;
};

Recording ReadRecording(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  Recording r;
  if (bytes.size() <= 1024) return r;
  r.packets = (bytes.size() - 1024) / 188;
  struct Unit {
    int64_t ptsMs;
    uint64_t pos;
  };
  std::vector<Unit> units;
  tkl::TsDemuxer d([&](tkl::EsUnit&& u) {
    if (u.kind == tkl::EsUnit::Kind::kVideo && u.pts != tkl::kNoPts)
      units.push_back({u.pts / 90, u.pos});
  });
  d.Feed(bytes.data() + 1024, bytes.size() - 1024);
  d.Flush();
  for (size_t i = 0; i + 1 < units.size(); ++i)
    r.lastPacket[units[i].ptsMs] = (units[i + 1].pos - 1) / 188;
  return r;
}

struct ChannelStart {
  int64_t ns = -1;
  size_t firstPacket = 0;
};

std::map<int, ChannelStart> ReadTiming(const std::string& path) {
  std::map<int, ChannelStart> starts;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    int channel = 0;
    long long ns = 0;
    size_t first = 0;
    if (std::sscanf(line.c_str(), "channel %d start_ns %lld first_packet %zu", &channel, &ns,
                    &first) == 3)
      starts[channel] = {ns, first};  // the last session of a channel counts
  }
  return starts;
}

// Records every new picture a pane paints: its time stamp and when it was painted.
class PaintLog : public QObject {
 public:
  struct Paint {
    int64_t ptsMs;
    int64_t ns;
  };
  explicit PaintLog(platform::VideoWidget* pane) : pane_(pane) { pane->installEventFilter(this); }
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) {
      auto f = pane_->ShownFrame();
      if (f && f->sequence != lastSequence_) {
        lastSequence_ = f->sequence;
        paints.push_back({f->ptsMs, NowNs()});
      }
    }
    return false;
  }
  uint64_t Sequence() const {
    auto f = pane_->ShownFrame();
    return f ? f->sequence : 0;
  }
  std::vector<Paint> paints;

 private:
  platform::VideoWidget* pane_;
  uint64_t lastSequence_ = 0;
};

// Processes that keep one core busy each, until stopped.
class BusyCores {
 public:
  void Start(int cores) {
    for (int c = 0; c < cores; ++c) {
      const pid_t pid = fork();
      if (pid == 0) {
        cpu_set_t set;
        CPU_ZERO(&set);
        CPU_SET(c, &set);
        sched_setaffinity(0, sizeof set, &set);
        for (uint64_t x = 0;; ++x) asm volatile("" : "+r"(x));
      }
      if (pid > 0) pids_.push_back(pid);
    }
  }
  void Stop() {
    for (pid_t pid : pids_) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    pids_.clear();
  }
  ~BusyCores() { Stop(); }

 private:
  std::vector<pid_t> pids_;
};

// CPU seconds of this process's threads, summed by thread name.
std::map<std::string, double> ThreadCpu() {
  std::map<std::string, double> byName;
  const double hz = static_cast<double>(sysconf(_SC_CLK_TCK));
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream in(task.path() / "stat");
    std::string stat((std::istreambuf_iterator<char>(in)), {});
    const size_t open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    const std::string name = stat.substr(open + 1, close - open - 1);
    std::istringstream rest(stat.substr(close + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; rest >> field; ++i) {
      if (i == 14 || i == 15) ticks += std::atof(field.c_str());
      if (i == 15) break;
    }
    byName[name] += ticks / hz;
  }
  return byName;
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  int seconds = 60, panesWanted = 16, busyCores = 1;
  double fps = 25, startStep = 0, secondsPerFile = 0, busyFrom = -1, busyUntil = -1;
  std::string timingPath, samplesPath;
  std::vector<std::string> recordings;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool more = i + 1 < argc;
    if (a == "--seconds" && more) seconds = std::atoi(argv[++i]);
    else if (a == "--fps" && more) fps = std::atof(argv[++i]);
    else if (a == "--panes" && more) panesWanted = std::atoi(argv[++i]);
    else if (a == "--timing" && more) timingPath = argv[++i];
    else if (a == "--start-step" && more) startStep = std::atof(argv[++i]);
    else if (a == "--seconds-per-file" && more) secondsPerFile = std::atof(argv[++i]);
    else if (a == "--samples" && more) samplesPath = argv[++i];
    else if (a == "--busy-from" && more) busyFrom = std::atof(argv[++i]);
    else if (a == "--busy-until" && more) busyUntil = std::atof(argv[++i]);
    else if (a == "--busy-cores" && more) busyCores = std::atoi(argv[++i]);
    else recordings.push_back(a);
  }
  (void)startStep;  // the timing file carries each channel's first packet
  platform::InstallQtPromptServiceIfNone();
  telvista_host::HostWindow host("TELVISTA.TelvistaCtrl.1", 1024, 700);
  if (!host.Error().empty()) {
    std::fprintf(stderr, "live_wall_bench: %s\n", host.Error().c_str());
    return 1;
  }
  host.show();
  if (!QTest::qWaitForWindowExposed(&host)) return 1;
  QWidget* control = host.ControlWidget();
  std::vector<platform::VideoWidget*> panes;
  std::vector<std::unique_ptr<PaintLog>> logs;
  for (int k = 0; k < panesWanted; ++k) {
    panes.push_back(control->findChild<platform::VideoWidget*>(QString::number(5101 + k)));
    logs.push_back(std::make_unique<PaintLog>(panes.back()));
  }
  QTest::mouseClick(control, Qt::LeftButton, {}, QPoint(1024 - 92 + 42, 45));  // connect all

  QElapsedTimer warm;
  warm.start();
  for (;;) {
    bool all = true;
    for (auto& l : logs) all = all && l->Sequence() > 0;
    if (all) break;
    if (warm.elapsed() > 30000) {
      std::fprintf(stderr, "live_wall_bench: not every pane shows a picture after 30 s\n");
      return 1;
    }
    Pump(50);
  }
  Pump(2000);  // settle

  // The live players of this process (their handles count up from 1).
  auto players = [] {
    std::vector<std::pair<int32_t, TKL_LiveStats>> found;
    for (int32_t h = 1; h < 256; ++h) {
      TKL_LiveStats st{};
      st.size = sizeof st;
      if (TKL_GetLiveStats(h, &st) != 0) found.emplace_back(h, st);
    }
    return found;
  };
  const auto stats0 = players();
  std::vector<size_t> paints0;
  for (auto& l : logs) paints0.push_back(l->paints.size());
  FILE* samples = samplesPath.empty() ? nullptr : std::fopen(samplesPath.c_str(), "w");
  if (samples) {
    std::fprintf(samples, "second,busy,pressure,steps,min_rate,median_rate,max_delay_ms,cpu_share");
    for (size_t k = 0; k < stats0.size(); ++k) std::fprintf(samples, ",rate%zu", k + 1);
    std::fprintf(samples, "\n");
  }

  BusyCores busy;
  bool busyOn = false;
  const auto threads0 = ThreadCpu();
  const double cpu0 = CpuSeconds();
  const int64_t window0 = NowNs();
  QElapsedTimer window;
  window.start();
  long rssMax = 0;
  double lastCpu = cpu0;
  for (int second = 1; window.elapsed() < seconds * 1000; ++second) {
    const double at = window.elapsed() / 1000.0;
    if (!busyOn && busyFrom >= 0 && at >= busyFrom && at < busyUntil) {
      busy.Start(busyCores);
      busyOn = true;
    } else if (busyOn && at >= busyUntil) {
      busy.Stop();
      busyOn = false;
    }
    Pump(1000);
    rssMax = std::max(rssMax, StatusKb("VmRSS"));
    if (samples) {
      const auto now = players();
      std::vector<double> rates;
      std::string steps;
      int pressure = 0, maxDelay = -1;
      for (const auto& [h, st] : now) {
        rates.push_back(st.picturesPerSecond);
        steps += std::to_string(st.step);
        pressure = std::max(pressure, st.pressure);
        maxDelay = std::max(maxDelay, st.delayMs);
      }
      const double cpu = CpuSeconds();
      std::fprintf(samples, "%d,%d,%d,%s,%.1f,%.1f,%d,%.2f", second, busyOn ? 1 : 0, pressure,
                   steps.c_str(), rates.empty() ? 0 : *std::min_element(rates.begin(), rates.end()),
                   Median(rates), maxDelay, cpu - lastCpu);
      lastCpu = cpu;
      for (double r : rates) std::fprintf(samples, ",%.1f", r);
      std::fprintf(samples, "\n");
      std::fflush(samples);
    }
  }
  busy.Stop();
  const int64_t window1 = NowNs();
  const double wall = window.elapsed() / 1000.0;
  const double cpu = CpuSeconds() - cpu0;
  const auto threads1 = ThreadCpu();
  if (samples) std::fclose(samples);
  const auto stats1 = players();

  // Pictures painted in the window, per pane.
  const int n = static_cast<int>(panes.size());
  std::vector<double> rates;
  uint64_t painted = 0;
  for (int k = 0; k < n; ++k) {
    const size_t count = logs[k]->paints.size() - paints0[k];
    painted += count;
    rates.push_back(count / wall);
  }
  const double expected = fps * wall * n;
  std::printf("window: %.1f s, %d panes of %dx%d\n", wall, n, panes[0]->width(), panes[0]->height());
  std::printf("host CPU: %.1f s = %.0f %% of one core\n", cpu, 100 * cpu / wall);
  std::printf("host CPU by thread (name: seconds):");
  for (const auto& [name, secs] : threads1) {
    const auto before = threads0.find(name);
    std::printf(" %s %.1f", name.c_str(), secs - (before == threads0.end() ? 0 : before->second));
  }
  std::printf("\n");
  std::printf("host memory: resident %ld kB at most in the window, peak %ld kB\n", rssMax,
              StatusKb("VmHWM"));
  std::printf("pictures sent by the servers (%.0f fps): %.0f\n", fps, expected);
  const double dropped = std::max(0.0, expected - static_cast<double>(painted));
  std::printf("pictures painted: %llu, not painted about %.0f (%.2f %%)\n",
              static_cast<unsigned long long>(painted), dropped,
              expected > 0 ? 100.0 * dropped / expected : 0.0);
  std::printf("pictures painted a second per pane: smallest %.1f, median %.1f\n",
              *std::min_element(rates.begin(), rates.end()), Median(rates));

  // What the media library counted in the window, all panes.
  auto sum = [](const std::vector<std::pair<int32_t, TKL_LiveStats>>& s, auto field) {
    uint64_t total = 0;
    for (const auto& [h, st] : s) total += field(st);
    return total;
  };
  auto delta = [&](auto field) { return sum(stats1, field) - sum(stats0, field); };
  std::printf(
      "media library: pictures arrived %llu, shown %llu, dropped %llu (for the delay %llu, by "
      "the step %llu, after loss %llu, replaced while catching up %llu), backlog skips %llu, "
      "bytes lost %llu\n",
      static_cast<unsigned long long>(delta([](auto& s) { return s.picturesArrived; })),
      static_cast<unsigned long long>(delta([](auto& s) { return s.picturesShown; })),
      static_cast<unsigned long long>(delta([](auto& s) { return s.picturesDropped; })),
      static_cast<unsigned long long>(delta([](auto& s) { return s.droppedForDelay; })),
      static_cast<unsigned long long>(delta([](auto& s) { return s.droppedByStep; })),
      static_cast<unsigned long long>(delta([](auto& s) { return s.droppedAfterLoss; })),
      static_cast<unsigned long long>(delta([](auto& s) { return s.droppedNotShown; })),
      static_cast<unsigned long long>(delta([](auto& s) { return s.backlogSkips; })),
      static_cast<unsigned long long>(delta([](auto& s) { return s.bytesLost; })));
  int libMax = -1;
  std::string steps;
  for (const auto& [h, st] : stats1) {
    libMax = std::max(libMax, st.maxDelayMs);
    steps += std::to_string(st.step);
  }
  std::printf("media library: largest delay of the last 30 s (arrival to window) %d ms; steps "
              "now %s, pressure %d\n",
              libMax, steps.c_str(), stats1.empty() ? -1 : stats1.front().second.pressure);

  // From the server's sending to the screen, for every picture painted in the last 30 s.
  if (!timingPath.empty() && !recordings.empty() && secondsPerFile > 0) {
    std::vector<Recording> recs;
    for (const auto& path : recordings) recs.push_back(ReadRecording(path));
    const auto starts = ReadTiming(timingPath);
    const int64_t from = std::max(window0, window1 - int64_t{30'000'000'000});
    std::vector<double> worst, all;
    size_t unmatched = 0, matched = 0, sentInWindow = 0, paintedOfThem = 0;
    for (int k = 0; k < n; ++k) {
      const Recording& rec = recs[static_cast<size_t>(k) % recs.size()];
      const auto start = starts.find(k);
      if (start == starts.end() || rec.packets == 0) continue;
      // When the last datagram of a picture was due (ns), from the packet holding its end:
      // datagrams of seven packets from the first one the server sent.
      auto dueOf = [&](size_t packet) {
        const size_t sent = (packet + rec.packets - start->second.firstPacket) % rec.packets;
        const size_t datagram = sent - sent % 7;
        return static_cast<double>(start->second.ns) +
               static_cast<double>(datagram) * secondsPerFile * 1e9 /
                   static_cast<double>(rec.packets);
      };
      // Pictures sent in the window (up to a second before its end, time to reach the screen)
      // and how many of them were painted.
      std::set<int64_t> paintedPts;
      for (size_t i = paints0[k]; i < logs[k]->paints.size(); ++i)
        paintedPts.insert(logs[k]->paints[i].ptsMs);
      for (const auto& [ptsMs, packet] : rec.lastPacket) {
        const double due = dueOf(packet);
        if (due < static_cast<double>(window0) || due > static_cast<double>(window1) - 1e9)
          continue;
        ++sentInWindow;
        if (paintedPts.count(ptsMs) != 0) ++paintedOfThem;
      }
      double largest = 0;
      for (size_t i = paints0[k]; i < logs[k]->paints.size(); ++i) {
        const auto& p = logs[k]->paints[i];
        if (p.ns < from) continue;
        const auto it = rec.lastPacket.find(p.ptsMs);
        if (it == rec.lastPacket.end()) {
          ++unmatched;
          continue;
        }
        ++matched;
        const double ms = (static_cast<double>(p.ns) - dueOf(it->second)) / 1e6;
        largest = std::max(largest, ms);
        all.push_back(ms);
      }
      worst.push_back(largest);
    }
    std::printf("pictures sent in the window: %zu, painted %zu, dropped %zu (%.2f %%)\n",
                sentInWindow, paintedOfThem, sentInWindow - paintedOfThem,
                sentInWindow > 0 ? 100.0 * static_cast<double>(sentInWindow - paintedOfThem) /
                                       static_cast<double>(sentInWindow)
                                 : 0.0);
    if (!worst.empty())
      std::printf("delay from sending to the screen, largest in the last 30 s: all panes %.0f ms, "
                  "median pane %.0f ms (%zu pictures matched, %zu not)\n",
                  *std::max_element(worst.begin(), worst.end()), Median(worst), matched, unmatched);
    std::printf("delay from sending to the screen, every picture of the last 30 s: median %.0f ms, "
                "90 %% %.0f ms, 99 %% %.0f ms\n",
                Percentile(all, 0.5), Percentile(all, 0.9), Percentile(all, 0.99));
  }
  std::fflush(stdout);
  QElapsedTimer closing;
  closing.start();
  host.close();
  std::printf("closing the control (every worker ended): %lld ms\n",
              static_cast<long long>(closing.elapsed()));
  return 0;
}
