// Benchmark (a): file-mode decoding of a recording as fast as possible into a 352 x 288
// headless window. Prints one line: frames, wall seconds, CPU seconds.
//   media_file_decode_bench RECORDING
#include <cstdio>

#include "bench/media/cpu_clock.h"
#include "platform/headless_window.h"
#include "tkl_player/file_session.h"

extern "C" {
#include <libavutil/log.h>
}

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s RECORDING\n", argv[0]);
    return 2;
  }
  av_log_set_level(AV_LOG_ERROR);
  platform::HeadlessWindow window(352, 288, false);
  tkl::VideoOutput video;
  video.SetWindow(&window);
  tkl::AudioOutput audio;
  const double wall0 = media_bench::WallSeconds(), cpu0 = media_bench::CpuSeconds();
  auto session = tkl::FileSession::Open(argv[1], 1, video, audio);
  if (!session) {
    std::fprintf(stderr, "cannot open %s\n", argv[1]);
    return 1;
  }
  session->SetEndNotify(&window, 0x0900);
  session->SetUnpaced(true);
  session->Play();
  if (!window.WaitForMessage(std::chrono::minutes(10))) return 1;
  const double wall = media_bench::WallSeconds() - wall0, cpu = media_bench::CpuSeconds() - cpu0;
  std::printf("frames=%llu of %zu wall=%.3f cpu=%.3f\n",
              static_cast<unsigned long long>(window.FrameCount()), session->Index().FrameCount(),
              wall, cpu);
  return window.FrameCount() == session->Index().FrameCount() ? 0 : 1;
}
