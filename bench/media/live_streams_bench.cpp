// Benchmark (b): live streams fed in real time (frame by frame, in datagrams of seven
// transport packets, as the DVR simulator sends them) into players on 176 x 144 headless
// windows, through the library's C interface. Prints the CPU used and the frames dropped.
//   media_live_streams_bench SECONDS RECORDING...
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include "bench/media/cpu_clock.h"
#include "platform/headless_window.h"
#include "tkl_player/TKL_Player.h"
#include "tkl_player/ts_demuxer.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {

struct Stream {
  std::vector<uint8_t> bytes;
  std::vector<size_t> frameStarts;  // offsets where each video access unit begins
  std::unique_ptr<platform::HeadlessWindow> window;
  int32_t player = -1;
};

bool Load(const char* path, Stream& s) {
  std::ifstream in(path, std::ios::binary);
  s.bytes.assign(std::istreambuf_iterator<char>(in), {});
  if (s.bytes.size() < 1024) return false;
  tkl::TsDemuxer d(
      [&](tkl::EsUnit&& u) {
        if (u.kind == tkl::EsUnit::Kind::kVideo) s.frameStarts.push_back(u.pos);
      },
      1024);
  d.Feed(s.bytes.data() + 1024, s.bytes.size() - 1024);
  d.Flush();
  s.frameStarts.push_back(s.bytes.size());
  return s.frameStarts.size() > 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s SECONDS RECORDING...\n", argv[0]);
    return 2;
  }
  av_log_set_level(AV_LOG_ERROR);
  const double seconds = std::atof(argv[1]);
  std::vector<Stream> streams(static_cast<size_t>(argc - 2));
  for (size_t i = 0; i < streams.size(); ++i) {
    if (!Load(argv[i + 2], streams[i])) {
      std::fprintf(stderr, "cannot read %s\n", argv[i + 2]);
      return 1;
    }
  }
  const double cpu0 = media_bench::CpuSeconds(), wall0 = media_bench::WallSeconds();
  for (Stream& s : streams) {
    s.window = std::make_unique<platform::HeadlessWindow>(176, 144, false);
    s.player = RODIVODOD_CreatePlayer(5, 0);
    RODIVODOD_SetDisplayMode(s.player, 0, 0);
    RODIVODOD_SetVideoWindow(s.player, s.window.get(), 0);
    if (RODIVODOD_StreamOpen(s.player, s.bytes.data(), 1024, 9999) == 0) return 1;
    RODIVODOD_StreamEnableDataDriven(s.player, 1);
    RODIVODOD_Play(s.player);
  }
  // One feeder thread: frame k of every stream is sent at k / 25 s.
  const size_t frames =
      std::min<size_t>(static_cast<size_t>(seconds * 25), streams[0].frameStarts.size() - 1);
  uint64_t refused = 0;
  const auto start = std::chrono::steady_clock::now();
  for (size_t k = 0; k < frames; ++k) {
    std::this_thread::sleep_until(start + std::chrono::microseconds(k * 40000));
    for (Stream& s : streams) {
      if (k + 1 >= s.frameStarts.size()) continue;
      for (size_t at = k == 0 ? 1024 : s.frameStarts[k]; at < s.frameStarts[k + 1]; at += 1316) {
        const size_t n = std::min<size_t>(1316, s.frameStarts[k + 1] - at);
        if (!RODIVODOD_StreamWriteToBuf(s.player, s.bytes.data() + at, static_cast<int32_t>(n), 1,
                                        500, 1))
          ++refused;
      }
    }
  }
  // Every frame but the last of each stream can be shown (the last waits for a successor).
  uint64_t shown = 0;
  for (Stream& s : streams) {
    s.window->WaitForFrames(frames - 1, std::chrono::seconds(5));
    shown += s.window->FrameCount();
  }
  const double cpu = media_bench::CpuSeconds() - cpu0, wall = media_bench::WallSeconds() - wall0;
  for (Stream& s : streams) RODIVODOD_ReleasePlayer(s.player);
  const uint64_t expected = (frames - 1) * streams.size();
  std::printf(
      "streams=%zu frames=%llu shown=%llu dropped=%llu refused_datagrams=%llu wall=%.2f "
      "cpu=%.2f\n",
      streams.size(), static_cast<unsigned long long>(expected),
      static_cast<unsigned long long>(shown),
      static_cast<unsigned long long>(expected > shown ? expected - shown : 0),
      static_cast<unsigned long long>(refused), wall, cpu);
  return 0;
}
