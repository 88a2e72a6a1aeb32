// A clip cut from a real recording between two of the media library's key-frame positions
// is itself a recording: the library plays it to its end and FFmpeg decodes it cleanly.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "platform/headless_window.h"
#include "platform/prompt.h"
#include "player/library/clip_editor.h"
#include "tests/library/progress_recorder.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_prefix.h"
#include "tkl_player/TKL_PlayerExt.h"
#include "tools/mediasource/media_source.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {

using testing_support::RunCommand;

using namespace std::chrono_literals;
constexpr auto kWait = 20s;

// Waits until a seek of the player has been carried out (the played time reaches `ms`).
bool WaitPlayedTime(int32_t h, uint32_t ms) {
  const auto deadline = std::chrono::steady_clock::now() + kWait;
  while (RODIVODOD_FileGetPlayedTime(h) < ms) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

struct Player {
  int32_t h = RODIVODOD_CreatePlayer(5, 0);
  ~Player() { RODIVODOD_ReleasePlayer(h); }
};

TEST(ClipOfARecording, PlaysInTheLibraryAndDecodesWithoutError) {
  testing_support::TempPrefix prefix;
  platform::ScriptedPromptService prompts;
  platform::ScopedPromptService scoped(&prompts);
  const std::string source = "C:\\NexrecFile\\20061213\\01120000.Mp4";
  const std::string target = "C:\\clip.mp4";
  av_log_set_level(AV_LOG_ERROR);  // the encoder's statistics
  // 4 s at 25 frames a second, a key frame every second.
  mediasource::SourceConfig config;
  std::filesystem::create_directories(prefix.Host(source).parent_path());
  std::string error;
  ASSERT_TRUE(mediasource::WriteRecording(config, 4, prefix.Host(source), &error)) << error;

  library_test::ProgressRecorder progress;
  pelvora::FileJob job;
  pelvora::ClipEditor editor(job, progress,
                             {RODIVODOD_GetKeyFramePos, RODIVODOD_GetNextKeyFramePos});
  uint32_t start = 0, end = 0;
  {
    platform::HeadlessWindow window(176, 144);
    Player source_player;
    ASSERT_EQ(RODIVODOD_SetVideoWindow(source_player.h, &window, 0), 1);
    ASSERT_EQ(RODIVODOD_FileOpen(source_player.h, source.c_str()), 1);
    ASSERT_EQ(RODIVODOD_FileSetPlayTime(source_player.h, 1200), 1);
    ASSERT_TRUE(WaitPlayedTime(source_player.h, 1200));
    ASSERT_EQ(RODIVODOD_GetKeyFramePos(source_player.h, &start), 1);
    editor.MarkStart(nullptr, source_player.h);
    ASSERT_EQ(RODIVODOD_FileSetPlayTime(source_player.h, 2520), 1);
    ASSERT_TRUE(WaitPlayedTime(source_player.h, 2520));
    ASSERT_EQ(RODIVODOD_GetNextKeyFramePos(source_player.h, &end), 1);
    prompts.QueueFile(target);
    editor.MarkEndAndWrite(nullptr, source_player.h, source);
    job.WaitForWorker();
  }
  ASSERT_EQ(prompts.Count(), 1u) << "only the save dialog";
  ASSERT_GT(start, 1024u);
  ASSERT_GT(end, start);
  const std::string bytes = testing_support::ReadBytes(prefix.Host(source));
  EXPECT_TRUE(testing_support::ReadBytes(prefix.Host(target)) ==
              bytes.substr(0, 1024) + bytes.substr(start, end - start));

  platform::HeadlessWindow window(176, 144);
  Player clip_player;
  ASSERT_EQ(RODIVODOD_SetVideoWindow(clip_player.h, &window, 0), 1);
  ASSERT_EQ(RODIVODOD_FileOpen(clip_player.h, target.c_str()), 1);
  ASSERT_EQ(RODIVODOD_FileSetEndNotify(clip_player.h, &window, TKL_WM_FILE_END, 0), 1);
  // From the key frame at 1 s to the one at 3 s.
  const uint32_t frames = RODIVODOD_FileGetTotalFrame(clip_player.h);
  EXPECT_EQ(frames, 50u);
  EXPECT_EQ(RODIVODOD_SetPlaySpeed(clip_player.h, 9.0f), 1);
  ASSERT_EQ(TKL_FileSetEveryFrame(clip_player.h, 1), 1);  // all of them, not only as many as 9x allows
  ASSERT_EQ(RODIVODOD_Play(clip_player.h), 1);
  auto ended = window.WaitForMessage(kWait);
  ASSERT_TRUE(ended.has_value());
  EXPECT_EQ(ended->message, static_cast<uint32_t>(TKL_WM_FILE_END));
  EXPECT_EQ(ended->wParam, static_cast<uintptr_t>(clip_player.h));
  EXPECT_EQ(window.FrameCount(), frames);

  const std::string host = prefix.Host(target).string();
  EXPECT_EQ(RunCommand("ffmpeg -nostdin -v error -skip_initial_bytes 1024 -i '" + host +
                       "' -f null - 2>&1"),
            "");
  const std::string probed = RunCommand(
      "ffprobe -v error -skip_initial_bytes 1024 -select_streams v:0 -count_frames "
      "-show_entries stream=nb_read_frames -of csv=p=0 '" +
      host + "' 2>&1");
  EXPECT_EQ(probed.substr(0, probed.find('\n')), std::to_string(frames)) << probed;
}

}  // namespace
