// One export of a recording, as tkl-export does it or with parts of its work left out, so
// that the run script can show where the time goes:
//   export_bench RECORDING OUT.mp4 full|no-sync|remux-only
// full: MP4 + record, flushed to the drive; no-sync: the same without the flush;
// remux-only: the MP4 alone (no hashes, no flush). Prints "wall_s cpu_s".
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "player/export/exporter.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: export_bench RECORDING OUT.mp4 full|no-sync|remux-only\n");
    return 2;
  }
  av_log_set_level(AV_LOG_ERROR);
  const std::string mode = argv[3];
  tkl_export::ExportRequest r;
  tkl_export::RecordingPart part;
  part.path = argv[1];
  r.parts.push_back(part);
  r.target = argv[2];
  r.writeRecord = mode != "remux-only";
  r.syncToDisk = mode == "full";
  const double cpu0 = CpuSeconds();
  const auto t0 = std::chrono::steady_clock::now();
  tkl_export::ExportError error;
  const auto summary = tkl_export::ExportMp4(r, &error);
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  if (!summary) {
    std::fprintf(stderr, "export_bench: %s\n", tkl_export::DescribeForConsole(error).c_str());
    return 1;
  }
  std::printf("%.3f %.3f\n", wall, CpuSeconds() - cpu0);
  return 0;
}
