// FFmpeg's messages reach the media library's handler from the moment the library is loaded,
// before any player exists (a camera's connection test): counted, silent by default, on
// stderr with TELVISTA_DEBUG=1.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/temp_prefix.h"
#include "tkl_player/ffmpeg_log.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {

// What the process writes to stderr while `body` runs.
template <typename Body>
std::string StderrOf(Body body) {
  char path[] = "/tmp/ffmpeg-log-XXXXXX";
  const int file = mkstemp(path);
  std::fflush(stderr);
  const int saved = dup(2);
  dup2(file, 2);
  body();
  std::fflush(stderr);
  dup2(saved, 2);
  close(saved);
  close(file);
  std::string text = testing_support::ReadBytes(path);
  unlink(path);
  return text;
}

TEST(FfmpegLog, CountedSilentByDefaultOnStderrWhenDebugging) {
  av_log_set_level(AV_LOG_INFO);
  unsetenv("TELVISTA_DEBUG");

  const tkl::FfmpegLogCounts before = tkl::FfmpegLogCount();
  const std::string quiet = StderrOf([] {
    av_log(nullptr, AV_LOG_ERROR, "error while decoding MB %d %d, bytestream -5\n", 12, 7);
    av_log(nullptr, AV_LOG_ERROR, "concealing 1620 DC, 1620 AC, 1620 MV errors in P frame\n");
    av_log(nullptr, AV_LOG_WARNING, "a warning\n");
    av_log(nullptr, AV_LOG_DEBUG, "below the level: neither shown nor counted\n");
  });
  EXPECT_EQ(quiet, "");
  tkl::FfmpegLogCounts after = tkl::FfmpegLogCount();
  EXPECT_EQ(after.errors - before.errors, 2u);
  EXPECT_EQ(after.warnings - before.warnings, 1u);
  EXPECT_EQ(after.other - before.other, 0u);

  setenv("TELVISTA_DEBUG", "1", 1);
  const std::string shown = StderrOf(
      [] { av_log(nullptr, AV_LOG_ERROR, "error while decoding MB %d %d\n", 3, 4); });
  unsetenv("TELVISTA_DEBUG");
  EXPECT_EQ(shown, "error while decoding MB 3 4\n");
  EXPECT_EQ(tkl::FfmpegLogCount().errors - after.errors, 1u);
}

}  // namespace
