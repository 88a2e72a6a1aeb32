// timeline-bench: figures of the timeline view's core on a day laid out by make_day.sh in the
// prefix of the environment (TELVISTA_PREFIX). Panes are windows without a screen whose
// pictures are scaled to the Nine layout's pane size, as on screen; the Qt drawing is left
// out.
//
//   timeline-bench sync DATE CHANNELS START SECONDS SPEED
//       plays CHANNELS panes from START (HH:MM:SS) for SECONDS of the day's clock at SPEED and
//       prints how far each pane's picture was behind the clock: sampled every 2 ms (the
//       picture on screen against the clock), and at every picture shown (how late it came);
//       with the process's CPU time.
//   timeline-bench click DATE CHANNELS COUNT
//       COUNT seeks to random times (paused), as a click on the timeline does, and the time
//       until every pane shows the picture of the new time.
//   timeline-bench index DATE ROUNDS
//       builds the day's index without the times cache (every recording probed) and with it.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "player/timeline/day_index.h"
#include "player/timeline/sync_panes.h"
#include "player/timeline/transport.h"
#include "tkl_player/TKL_PlayerExt.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {

using namespace timeline;
using Steady = std::chrono::steady_clock;

double Ms(Steady::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

Day ParseDay(const char* s) {
  const int v = std::atoi(s);
  return {v / 10000, v / 100 % 100, v % 100};
}

int64_t ParseTime(const char* s) {
  int h = 0, m = 0, sec = 0;
  std::sscanf(s, "%d:%d:%d", &h, &m, &sec);
  return ((h * 60 + m) * 60 + sec) * int64_t{1000};
}

// A pane's window: keeps the clock time of its last picture and how late each picture came.
class BenchPane : public platform::Window, public platform::VideoSurface {
 public:
  bool PostMessage(uint32_t, uintptr_t, intptr_t) override { return true; }
  void Invalidate(bool) override {}
  VideoSurface* Surface() override { return this; }
  void TargetSize(int* w, int* h) const override {
    *w = 234;  // the Nine layout's pane
    *h = 192;
  }
  void PresentFrame(std::shared_ptr<const platform::VideoFrame> frame) override {
    int64_t now = 0;
    TKL_ClockGet(clock, &now);
    shownMs.store(frame->ptsMs);
    presentedAt.store(Steady::now().time_since_epoch().count());
    frames.fetch_add(1);
    if (measuring.load()) {
      std::lock_guard lock(mu);
      late.push_back(now - frame->ptsMs);
    }
  }
  void ClearFrame() override { shownMs.store(INT64_MIN); }

  int32_t clock = -1;
  std::atomic<int64_t> shownMs{INT64_MIN};
  std::atomic<int64_t> presentedAt{0};
  std::atomic<uint64_t> frames{0};
  std::atomic<bool> measuring{false};
  std::mutex mu;
  std::vector<int64_t> late;
};

struct Setup {
  Transport transport;
  std::vector<std::unique_ptr<BenchPane>> panes;
  std::unique_ptr<SyncPanes> sync;
  std::array<int, kPanes> channels{};

  Setup(const Day& day, int count) {
    DayIndex index = ListDay(day, nullptr);
    ProbeDay(index, nullptr);
    std::fprintf(stderr, "%zu recordings on %04d-%02d-%02d\n", index.Files().size(), day.year,
                 day.month, day.day);
    transport.SetDay(index);
    std::array<platform::Window*, kPanes> windows{};
    for (int i = 0; i < count; ++i) {
      panes.push_back(std::make_unique<BenchPane>());
      windows[static_cast<size_t>(i)] = panes.back().get();
      transport.Tick(i + 1);
      channels[static_cast<size_t>(i)] = i + 1;
    }
    sync = std::make_unique<SyncPanes>(windows);
    for (auto& p : panes) p->clock = sync->ClockHandle();
  }
  // What the view does after a command and on every beat.
  void Apply() {
    sync->SyncClock(transport.Clock());
    sync->Update(transport, channels);
  }
  // True when every pane shows the picture at clock time t (paused).
  bool AllAt(int64_t t, int64_t after) const {
    for (const auto& p : panes) {
      const int64_t ms = p->shownMs.load();
      if (ms == INT64_MIN || ms > t || t - ms >= 40 || p->presentedAt.load() < after) return false;
    }
    return true;
  }
};

double Percentile(std::vector<int64_t> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return static_cast<double>(v[std::min(v.size() - 1, static_cast<size_t>(q * v.size()))]);
}

int Sync(const Day& day, int count, int64_t start, double seconds, float speed) {
  Setup s(day, count);
  while (s.transport.Speed() < speed && s.transport.Faster()) {
  }
  s.transport.Seek(start);
  s.Apply();
  // Opening and the first pictures are not measured.
  const auto ready = Steady::now() + std::chrono::seconds(60);
  while (!s.AllAt(start, 0) && Steady::now() < ready) {
    s.Apply();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const double cpu0 = CpuSeconds();
  const auto t0 = Steady::now();
  s.transport.Play();
  s.Apply();
  std::vector<int64_t> sampled;
  int64_t worst = INT64_MIN, worstAt = 0;  // the largest sample, and the clock then
  size_t worstPane = 0;
  std::atomic<bool> done{false};
  std::thread sampler([&] {
    while (!done.load()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      if (Steady::now() - t0 < std::chrono::seconds(1)) continue;
      for (auto& p : s.panes) p->measuring.store(true);
      int64_t now = 0;
      TKL_ClockGet(s.sync->ClockHandle(), &now);
      for (size_t i = 0; i < s.panes.size(); ++i) {
        const int64_t ms = s.panes[i]->shownMs.load();
        if (ms == INT64_MIN) continue;
        sampled.push_back(now - ms);
        if (now - ms > worst) {
          worst = now - ms;
          worstAt = now;
          worstPane = i + 1;
        }
      }
    }
  });
  uint64_t frames0 = 0;
  for (auto& p : s.panes) frames0 += p->frames.load();
  const int64_t end = start + static_cast<int64_t>(seconds * 1000);
  while (s.transport.NowMs() < end && s.transport.Playing()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(40));  // the view's beat
    s.transport.Update();
    s.sync->Update(s.transport, s.channels);
  }
  done.store(true);
  sampler.join();
  const double wall = Ms(Steady::now() - t0) / 1000, cpu = CpuSeconds() - cpu0;
  uint64_t frames = 0;
  std::vector<int64_t> late;
  for (auto& p : s.panes) {
    frames += p->frames.load();
    std::lock_guard lock(p->mu);
    late.insert(late.end(), p->late.begin(), p->late.end());
  }
  frames -= frames0;
  const double due = seconds * 25 * count;
  const auto neg = std::count_if(late.begin(), late.end(), [](int64_t v) { return v < 0; });
  std::printf(
      "sync %d panes at %.1fx, %.0f s of the clock in %.1f s: CPU %.1f s (%.0f %% of a core)\n"
      "  pictures shown %llu of %.0f due (%.1f %%)\n"
      "  picture on screen behind the clock (sampled every 2 ms after the first second, "
      "%zu samples): median %.0f ms, p99 %.0f ms, max %.0f ms (pane %zu at %02d:%02d:%06.3f)\n"
      "  each picture's lateness when shown: median %.1f ms, p99 %.0f ms, max %.0f ms; "
      "ahead of the clock: %ld\n",
      count, static_cast<double>(speed), seconds, wall, cpu, 100 * cpu / wall,
      static_cast<unsigned long long>(frames), due, 100.0 * static_cast<double>(frames) / due,
      sampled.size(), Percentile(sampled, 0.5), Percentile(sampled, 0.99), Percentile(sampled, 1.0),
      worstPane, static_cast<int>(worstAt / 3600000), static_cast<int>(worstAt / 60000 % 60),
      static_cast<double>(worstAt % 60000) / 1000, Percentile(late, 0.5), Percentile(late, 0.99),
      Percentile(late, 1.0), static_cast<long>(neg));
  return 0;
}

int Click(const Day& day, int count, int seeks) {
  Setup s(day, count);
  std::mt19937 rng(7);
  // Times covered by every channel's two files (channels start up to a minute apart).
  std::uniform_int_distribution<int64_t> when(2 * 60 * 1000, 59 * 60 * 1000);
  std::vector<double> near, far;
  int64_t last = when(rng);
  s.transport.Seek(last);
  s.Apply();
  for (int i = 0; i < seeks; ++i) {
    // Every other seek stays within a minute (the same files), the others go anywhere.
    const int64_t t = i % 2 == 0 ? std::clamp<int64_t>(last + (when(rng) % 120'000) - 60'000,
                                                        2 * 60 * 1000, 59 * 60 * 1000)
                                 : when(rng);
    const auto t0 = Steady::now();
    const int64_t mark = t0.time_since_epoch().count();
    s.transport.Seek(t);
    s.Apply();
    auto beat = t0;
    while (!s.AllAt(t, mark) && Steady::now() - t0 < std::chrono::seconds(20)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      if (Steady::now() - beat >= std::chrono::milliseconds(40)) {
        beat = Steady::now();
        s.sync->Update(s.transport, s.channels);
      }
    }
    int64_t latest = 0;
    for (auto& p : s.panes) latest = std::max(latest, p->presentedAt.load());
    const double ms = Ms(Steady::duration(latest - mark));
    const bool sameHalfHour = (t / 1'800'000) == (last / 1'800'000);
    (sameHalfHour ? near : far).push_back(ms);
    last = t;
  }
  for (auto* v : {&near, &far}) {
    std::sort(v->begin(), v->end());
    if (v->empty()) continue;
    std::printf("click to all %d panes, %s: %zu seeks, median %.0f ms, max %.0f ms\n", count,
                v == &near ? "within the open files" : "into other files", v->size(),
                (*v)[v->size() / 2], v->back());
  }
  return 0;
}

int Index(const Day& day, int rounds) {
  const auto file = CacheFileOfDay(day.year, day.month, day.day);
  if (!file) return 1;
  std::vector<double> cold, cached;
  size_t files = 0, probed = 0;
  uint64_t bytes = 0;
  const bool drop = std::getenv("DROP_CACHES") && std::string(std::getenv("DROP_CACHES")) == "1";
  bool dropped = false;
  for (int r = 0; r < rounds; ++r) {
    std::filesystem::remove(*file);
    if (drop) {
      // The probe then reads the recordings' ends from the disk (needs root).
      ::sync();
      if (std::FILE* f = std::fopen("/proc/sys/vm/drop_caches", "w")) {
        dropped = std::fputs("3\n", f) >= 0;
        dropped = std::fclose(f) == 0 && dropped;
      }
    }
    auto t0 = Steady::now();
    {
      TimesCache cache(*file);
      cache.Load();
      DayIndex index = ListDay(day, &cache);
      probed = ProbeDay(index, &cache);
      cache.Save();
      files = index.Files().size();
      bytes = 0;
      for (const DayFile& f : index.Files()) bytes += f.times.bytesRead;
    }
    cold.push_back(Ms(Steady::now() - t0));
    t0 = Steady::now();
    {
      TimesCache cache(*file);
      cache.Load();
      DayIndex index = ListDay(day, &cache);
      if (index.Unprobed() != 0) std::fprintf(stderr, "cache missed %zu\n", index.Unprobed());
    }
    cached.push_back(Ms(Steady::now() - t0));
  }
  std::sort(cold.begin(), cold.end());
  std::sort(cached.begin(), cached.end());
  std::printf(
      "index of %zu recordings: without the times cache (%zu probed, %.1f MB read, page cache "
      "%s) median %.0f ms (min %.0f, max %.0f); with it median %.1f ms (min %.1f, max %.1f); "
      "%d rounds\n",
      files, probed, static_cast<double>(bytes) / 1e6, dropped ? "dropped" : "as it was",
      cold[cold.size() / 2], cold.front(),
      cold.back(), cached[cached.size() / 2], cached.front(), cached.back(), rounds);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  av_log_set_level(AV_LOG_ERROR);
  const std::string cmd = argc > 1 ? argv[1] : "";
  if (cmd == "sync" && argc == 7)
    return Sync(ParseDay(argv[2]), std::atoi(argv[3]), ParseTime(argv[4]), std::atof(argv[5]),
                static_cast<float>(std::atof(argv[6])));
  if (cmd == "click" && argc == 5)
    return Click(ParseDay(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]));
  if (cmd == "index" && argc == 4) return Index(ParseDay(argv[2]), std::atoi(argv[3]));
  std::fprintf(stderr,
               "usage: timeline-bench sync DATE CHANNELS START SECONDS SPEED\n"
               "       timeline-bench click DATE CHANNELS COUNT\n"
               "       timeline-bench index DATE ROUNDS\n");
  return 2;
}
