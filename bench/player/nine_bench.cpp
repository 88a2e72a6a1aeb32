// Nine D1 recordings playing together at 1.0x in the playback dialog's Nine layout. Run by
// bench/player/run.sh, which times ffmpeg decoding the same files beside it.
//
//   pelvora-nine-bench make <prefix> <seconds>   nine D1 recordings (channels 1-9) in a new
//                                                prefix; prints their host paths
//   pelvora-nine-bench play <prefix> <seconds>   plays them together for <seconds> and prints
//                                                CPU time and frames per pane
#include <sys/resource.h>

#include <QApplication>
#include <QTableWidget>
#include <QTest>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "platform/prefix.h"
#include "platform/prompt.h"
#include "platform/qt/gbk_qt.h"
#include "platform/qt/video_widget.h"
#include "player/ui/playback_dialog.h"
#include "tkl_player/TKL_Player.h"
#include "tools/mediasource/media_source.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kFps = 25;

std::string RecordingPath(int channel) {
  char path[64];
  std::snprintf(path, sizeof path, "C:\\NexrecFile\\20240105\\%02d120000.Mp4", channel);
  return path;
}

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

int Make(const fs::path& root, double seconds) {
  platform::Prefix::CreateFresh(root);
  for (int channel = 1; channel <= 9; ++channel) {
    mediasource::SourceConfig config;
    config.channel = channel;
    config.width = 704;
    config.height = 576;
    config.fps = kFps;
    const auto host = platform::HostPath(RecordingPath(channel));
    fs::create_directories(host->parent_path());
    std::string error;
    if (!mediasource::WriteRecording(config, seconds, *host, &error)) {
      std::fprintf(stderr, "cannot make %s: %s\n", host->c_str(), error.c_str());
      return 1;
    }
    std::printf("%s\n", host->c_str());
  }
  return 0;
}

int Play(const fs::path& root, double seconds) {
  platform::Prefix::UsePrefix(root);
  platform::ScriptedPromptService prompts;  // a failed open must not wait for the operator
  platform::ScopedPromptService scope(&prompts);

  pelvora::PlaybackDialog dialog(0);
  QTableWidget* list = dialog.RecordingList();
  list->setRowCount(9);
  for (int row = 0; row < 9; ++row)
    list->setItem(row, 3, new QTableWidgetItem(platform::QFromGbk(RecordingPath(row + 1))));
  dialog.show();
  if (!QTest::qWaitForWindowExposed(&dialog)) return 1;
  dialog.OnSwitchLayout();  // Quad -> Single
  dialog.OnSwitchLayout();  // Single -> Nine
  list->selectAll();

  const double cpu0 = CpuSeconds();
  const auto t0 = Clock::now();
  dialog.OnPlayTogether();
  const auto until = t0 + std::chrono::duration<double>(seconds);
  while (Clock::now() < until) QTest::qWait(100);
  const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
  const double cpu = CpuSeconds() - cpu0;

  // Behind: frames the schedule had due but the pane had not shown yet (the library never
  // skips a frame, it falls behind). Not drawn: pictures handed to a window and replaced by a
  // newer one before the window drew them.
  long due = 0, shown = 0, behind = 0, notDrawn = 0;
  if (prompts.Count() != 0) std::printf("messages shown: %zu\n", prompts.Count());
  for (int k = 0; k < 9; ++k) {
    const int32_t player = dialog.Pane(k).player();
    const long paneDue = std::lround(wall * kFps);
    const long paneShown = player >= 0 ? RODIVODOD_FileGetPlayedFrame(player) : 0;
    auto* widget = dynamic_cast<platform::VideoWidget*>(dialog.VideoWidget(k));
    const auto last = widget ? widget->ShownFrame() : nullptr;
    const long presented = last ? static_cast<long>(last->sequence) : 0;
    const long drawn = widget ? static_cast<long>(widget->FramesDrawn()) : 0;
    std::printf("pane %d: due %ld, shown %ld, presented %ld, drawn %ld\n", k + 1, paneDue,
                paneShown, presented, drawn);
    due += paneDue;
    shown += paneShown;
    behind += std::max(0L, paneDue - paneShown);
    notDrawn += std::max(0L, presented - drawn);
  }
  std::printf("wall %.1f s, CPU %.1f s (%.0f%% of one core)\n", wall, cpu, 100.0 * cpu / wall);
  std::printf("frames due %ld, shown %ld, behind schedule %ld (%.2f%%), not drawn %ld (%.2f%%)\n",
              due, shown, behind, 100.0 * static_cast<double>(behind) / static_cast<double>(due),
              notDrawn, 100.0 * static_cast<double>(notDrawn) / static_cast<double>(due));
  dialog.OnExit();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: pelvora-nine-bench make|play <prefix> <seconds>\n");
    return 2;
  }
  const std::string mode = argv[1];
  const fs::path root = argv[2];
  const double seconds = std::atof(argv[3]);
  QApplication app(argc, argv);
  av_log_set_level(AV_LOG_ERROR);
  if (mode == "make") return Make(root, seconds);
  if (mode == "play") return Play(root, seconds);
  std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
  return 2;
}
