// Fast scanning and playing backwards through the media library's C interface, one player per
// recording on a headless window of a Nine pane's size (234 x 192), as the playback dialog
// plays them. Run by bench/player/trick.sh beside ffmpeg decoding the same files.
//
//   pelvora-trick-bench forward SPEED SECONDS FROM_S FILE...   all files from FROM_S seconds
//   pelvora-trick-bench backward SPEED SECONDS FROM_S FILE...
//
// Prints, per player and for the slowest: the position's rate (media seconds per second),
// frames shown, the decode level at the end; and the process's CPU time and peak memory.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/headless_window.h"
#include "tkl_player/TKL_PlayerExt.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {

using Clock = std::chrono::steady_clock;

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Peak resident memory of the process (kB), from /proc.
long PeakKb() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

struct Pane {
  std::unique_ptr<platform::HeadlessWindow> window;
  int32_t h = -1;
  uint32_t startMs = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) {
    std::fprintf(stderr, "usage: %s forward|backward SPEED SECONDS FROM_S FILE...\n", argv[0]);
    return 2;
  }
  av_log_set_level(AV_LOG_FATAL);
  const bool backward = std::strcmp(argv[1], "backward") == 0;
  const float speed = std::stof(argv[2]);
  const double seconds = std::stod(argv[3]);
  const uint32_t fromMs = static_cast<uint32_t>(std::stod(argv[4]) * 1000);
  std::vector<Pane> panes;
  for (int i = 5; i < argc; ++i) {
    Pane p;
    p.window = std::make_unique<platform::HeadlessWindow>(234, 192, false);
    p.h = RODIVODOD_CreatePlayer(5, 0);
    RODIVODOD_SetVideoWindow(p.h, p.window.get(), 0);
    if (RODIVODOD_FileOpen(p.h, argv[i]) == 0) {
      std::fprintf(stderr, "cannot open %s\n", argv[i]);
      return 1;
    }
    RODIVODOD_FileSetEndNotify(p.h, p.window.get(), TKL_WM_FILE_END, 0);
    panes.push_back(std::move(p));
  }
  // Every pane at its starting picture, its index complete, before the clock starts.
  for (Pane& p : panes) {
    const uint64_t before = p.window->FrameCount();
    RODIVODOD_FileSetPlayTime(p.h, fromMs);
    p.window->WaitForFrames(before + 1, std::chrono::seconds(30));
    TKL_FileStats s{};
    s.size = sizeof s;
    for (int i = 0; i < 30000 && TKL_FileGetStats(p.h, &s) == 1 && s.indexComplete == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const double cpu0 = CpuSeconds();
  const auto t0 = Clock::now();
  for (Pane& p : panes) {
    p.startMs = RODIVODOD_FileGetPlayedTime(p.h);
    if (speed > 9.0f)
      TKL_SetPlaySpeedEx(p.h, speed);
    else
      RODIVODOD_SetPlaySpeed(p.h, speed);
    TKL_FileSetBackward(p.h, backward ? 1 : 0);
    RODIVODOD_Play(p.h);
  }
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  double slowest = 1e9;
  for (size_t i = 0; i < panes.size(); ++i) {
    Pane& p = panes[i];
    const uint32_t now = RODIVODOD_FileGetPlayedTime(p.h);
    const double elapsed = std::chrono::duration<double>(Clock::now() - t0).count();
    const double moved = backward ? double(p.startMs) - double(now) : double(now) - double(p.startMs);
    const double rate = moved / 1000.0 / elapsed;
    slowest = std::min(slowest, rate);
    TKL_FileStats s{};
    s.size = sizeof s;
    TKL_FileGetStats(p.h, &s);
    std::printf("pane %zu: rate=%.2fx shown=%llu decoded=%llu level=%u threads=%u cached_kb=%llu\n",
                i + 1, rate, static_cast<unsigned long long>(s.framesShown),
                static_cast<unsigned long long>(s.framesDecoded), s.decodeLevel,
                s.decoderThreads, static_cast<unsigned long long>(s.cachedBytes / 1024));
  }
  const double cpu = CpuSeconds() - cpu0;
  const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
  std::printf("%s %.1fx, %zu panes, %.0f s: slowest rate=%.2fx cpu=%.1f s (%.0f%% of one core) "
              "peak_rss=%ld MB\n",
              backward ? "backward" : "forward", speed, panes.size(), seconds, slowest, cpu,
              100.0 * cpu / wall, PeakKb() / 1024);
  for (Pane& p : panes) RODIVODOD_ReleasePlayer(p.h);
  return 0;
}
