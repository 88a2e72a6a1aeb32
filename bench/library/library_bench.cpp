// Measures the recording library on a large store and the copy and clip workers on a large
// recording. Run by bench/library/run.sh, which times `find` and `cp` beside it.
//
//   library_bench make-store <prefix>       four fixed drives D:-G:, a year of day folders
//                                           (a quarter a drive), 16 channels, 48 files a day
//   library_bench make-prefix <prefix>      the same drives without a store
//   library_bench newest <prefix> <reps>    Newest: median time, rows, directories read
//   library_bench month <prefix> <year> <month> <reps>   whole-month Search, the same figures
//   library_bench copy <prefix> <src> <dst>  background copy of Windows paths, wall time
//   library_bench clip <prefix> <src> <dst>  clip of the whole recording after its header
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/prefix.h"
#include "platform/prompt.h"
#include "player/library/background_copy.h"
#include "player/library/clip_writer.h"
#include "player/library/recording_search.h"

namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

class NoProgress : public pelvora::ProgressSink {
 public:
  void ShowProgress() override {}
  void SetProgress(int) override { ++updates; }
  void HideProgress() override {}
  int updates = 0;
};

constexpr char kLetters[] = {'D', 'E', 'F', 'G'};

void MakePrefix(const fs::path& root) {
  auto prefix = platform::Prefix::CreateFresh(root);
  for (char l : kLetters)
    prefix.MapDrive(l, root / (std::string("drive_") + static_cast<char>(l + 32)),
                    platform::DriveType::Fixed);
}

int MakeStore(const fs::path& root) {
  MakePrefix(root);
  // 2023 is not a leap year: 365 days from 1 January.
  win::SYSTEMTIME day = platform::MakeLocalTime(2023, 1, 1);
  size_t files = 0;
  for (int n = 0; n < 365; ++n) {
    const char drive = kLetters[std::min(3, n / 92)];
    char folder[64];
    std::snprintf(folder, sizeof folder, "%c:\\NexrecFile\\%04d%02d%02d", drive, day.wYear,
                  day.wMonth, day.wDay);
    fs::path host = *platform::HostPath(folder);
    fs::create_directories(host);
    for (int channel = 1; channel <= 16; ++channel)
      for (int half = 0; half < 48; ++half) {
        char name[32];
        std::snprintf(name, sizeof name, "%02d%02d%02d00.Mp4", channel, half / 2, half % 2 * 30);
        std::ofstream(host / name).flush();
        ++files;
      }
    // The next calendar day through the clock's own arithmetic.
    platform::SetFakeLocalTime(day);
    platform::AdvanceFakeClock(std::chrono::hours(24));
    win::GetLocalTime(&day);
  }
  std::printf("store: %zu files in 365 day folders on D:-G:\n", files);
  return 0;
}

template <typename Run>
void Measure(const char* what, int reps, Run run) {
  std::vector<double> times;
  size_t rows = 0;
  pelvora::WalkCounters counters;
  for (int i = 0; i < reps; ++i) {
    counters = {};
    auto t0 = Clock::now();
    rows = run(&counters).size();
    times.push_back(Ms(Clock::now() - t0));
  }
  std::sort(times.begin(), times.end());
  std::printf(
      "%s: median %.2f ms (min %.2f) over %d runs; %zu rows; %u directories read, %u "
      "attribute probes\n",
      what, times[times.size() / 2], times.front(), reps, rows, counters.directoriesRead,
      counters.attributeProbes);
}

int CopyOrClip(bool clip, const std::string& src, const std::string& dst) {
  NoProgress progress;
  const uint64_t size = fs::file_size(*platform::HostPath(src));
  auto t0 = Clock::now();
  if (clip) {
    pelvora::WriteClip(src, dst, pelvora::kStreamHeaderSize, static_cast<uint32_t>(size), progress);
  } else {
    platform::ScriptedPromptService prompts;
    platform::ScopedPromptService scoped(&prompts);
    prompts.QueueFile(dst);
    pelvora::FileJob job;
    pelvora::StartCopy(job, progress, nullptr, src);
    job.WaitForWorker();
  }
  const double ms = Ms(Clock::now() - t0);
  std::printf("%s: %.1f ms, %.0f MB/s, %d progress updates\n", clip ? "clip" : "copy", ms,
              size / 1e6 / (ms / 1000), progress.updates);
  return fs::file_size(*platform::HostPath(dst)) == size ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: see the top of library_bench.cpp\n");
    return 2;
  }
  const std::string cmd = argv[1];
  const fs::path root = argv[2];
  if (cmd == "make-store") return MakeStore(root);
  if (cmd == "make-prefix") return MakePrefix(root), 0;
  platform::Prefix::UsePrefix(root);
  if (cmd == "newest" && argc == 4) {
    Measure("Newest", std::atoi(argv[3]), [](auto* c) { return pelvora::NewestRecordings(0, c); });
    return 0;
  }
  if (cmd == "month" && argc == 6) {
    pelvora::SearchQuery q{std::atoi(argv[3]), std::atoi(argv[4]), 1, 0, true};
    Measure("month Search", std::atoi(argv[5]),
            [&q](auto* c) { return pelvora::SearchRecordings(q, c); });
    return 0;
  }
  if ((cmd == "copy" || cmd == "clip") && argc == 5)
    return CopyOrClip(cmd == "clip", argv[3], argv[4]);
  std::fprintf(stderr, "unknown command\n");
  return 2;
}
