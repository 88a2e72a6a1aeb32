// telvista-tour: the scripted tour of the live view and playback, for a machine without a
// screen. scripts/run.sh --tour makes the prefix ready (telvista-install --demo-ini) and runs
// it.
//   telvista-tour [--prefix DIR] [--shots DIR] [--record-seconds N] [--play-seconds N]
//                 [--base-port P]
// Without an X display it runs itself again under xvfb-run. The whole run ends by itself: a
// watchdog ends the process when the tour takes far longer than it should.
#include <unistd.h>

#include <QApplication>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/prefix.h"
#include "platform/qt/toolkit_translations.h"
#include "tools/program_options/program_options.h"
#include "tools/tour/tour.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {

constexpr const char* kUnderXvfb = "TELVISTA_TOUR_UNDER_XVFB";

constexpr const char* kProgram = "telvista-tour";
constexpr const char* kUsage =
    "usage: telvista-tour [--prefix DIR] [--shots DIR] [--record-seconds N]\n"
    "                     [--play-seconds N] [--base-port P]\n"
    "       telvista-tour --help | --version\n"
    "The scripted tour of the live view and playback against the built-in dvr-sim; without\n"
    "a display it runs under xvfb-run.\n";

int Usage() {
  return tools::UsageError(kProgram, kUsage);
}

// Runs this program again under a virtual X display; returns only when that fails.
int RunUnderXvfb(char** argv) {
  if (std::getenv(kUnderXvfb) != nullptr) {
    std::fprintf(stderr, "telvista-tour: xvfb-run gave no display\n");
    return 1;
  }
  setenv(kUnderXvfb, "1", 1);
  std::vector<char*> args = {const_cast<char*>("xvfb-run"), const_cast<char*>("-a"),
                             const_cast<char*>("-s"), const_cast<char*>("-screen 0 1280x1024x24")};
  std::string self = "/proc/self/exe";
  char resolved[4096];
  const ssize_t n = readlink("/proc/self/exe", resolved, sizeof resolved - 1);
  if (n > 0) self.assign(resolved, static_cast<size_t>(n));
  args.push_back(self.data());
  for (int i = 1; argv[i] != nullptr; ++i) args.push_back(argv[i]);
  args.push_back(nullptr);
  std::printf("telvista-tour: no display; running under xvfb-run\n");
  std::fflush(stdout);
  execvp("xvfb-run", args.data());
  std::fprintf(stderr,
               "telvista-tour: no display, and xvfb-run cannot be run (install the xvfb "
               "package)\n");
  return 1;
}

// Ends the process when the tour is not done in time.
class Watchdog {
 public:
  explicit Watchdog(std::chrono::seconds limit)
      : thread_([this, limit] {
          std::unique_lock lock(mu_);
          if (!cv_.wait_for(lock, limit, [this] { return done_; })) {
            std::fprintf(stderr, "telvista-tour: not done after %lld s, ending\n",
                         static_cast<long long>(limit.count()));
            std::_Exit(3);
          }
        }) {}
  ~Watchdog() {
    {
      std::lock_guard lock(mu_);
      done_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool done_ = false;
  std::thread thread_;
};

}  // namespace

int main(int argc, char** argv) {
  if (auto status = tools::AnswerHelpOrVersion(argc, argv, kProgram, kUsage)) return *status;
  tour::TourOptions options;
  std::string prefix, shots;
  for (int i = 1; i < argc; ++i) {
    auto number = [&](int* out) {
      if (i + 1 >= argc) return false;
      *out = std::atoi(argv[++i]);
      return *out > 0;
    };
    if (std::strcmp(argv[i], "--prefix") == 0 && i + 1 < argc) {
      prefix = argv[++i];
    } else if (std::strcmp(argv[i], "--shots") == 0 && i + 1 < argc) {
      shots = argv[++i];
    } else if (std::strcmp(argv[i], "--record-seconds") == 0) {
      if (!number(&options.recordSeconds) || options.recordSeconds > 600) return Usage();
    } else if (std::strcmp(argv[i], "--play-seconds") == 0) {
      if (!number(&options.playSeconds) || options.playSeconds > 60) return Usage();
    } else if (std::strcmp(argv[i], "--base-port") == 0) {
      if (!number(&options.basePort) || options.basePort > 65535 - 16) return Usage();
    } else {
      return Usage();
    }
  }
  if (std::getenv("DISPLAY") == nullptr || *std::getenv("DISPLAY") == '\0')
    return RunUnderXvfb(argv);

  if (!prefix.empty()) platform::Prefix::UsePrefix(prefix);
  options.prefix = platform::Prefix::Current().Root();
  options.shots = shots.empty() ? options.prefix / "tour" : std::filesystem::path(shots);
  std::printf("telvista-tour: prefix %s\n", options.prefix.c_str());

  setenv("QT_QPA_PLATFORM", "xcb", 0);
  av_log_set_level(AV_LOG_ERROR);  // no encoder statistics from dvr-sim's pictures
  Watchdog watchdog(std::chrono::seconds(options.recordSeconds + options.playSeconds + 150));
  QApplication app(argc, argv);
  platform::InstallToolkitTranslations();
  return tour::RunTour(options);
}
