// A clock follower that thins its decoding while the clock runs faster than it decodes (here
// made to thin at any lateness), on a recording with B-frames whose pictures carry their
// number: while it plays no picture goes back, and once the clock stops every step shows
// exactly the picture at its time again, never a neighbour the thinning left in its place.
#include "tkl_player/clock_follower.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "tests/support/temp_prefix.h"
#include "tests/timeline/coded_media.h"
#include "tkl_player/audio_output.h"
#include "tkl_player/file_session.h"
#include "tkl_player/sync_clock.h"
#include "tkl_player/video_output.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kWait = 20s;

TEST(ClockFollowerThinning, StepsAfterThinnedPlayShowEveryPictureAtItsTime) {
  testing_support::TempPrefix dir;
  const std::filesystem::path path = dir.Root() / "01100000.Mp4";
  timeline_test::MakeCodedRecording(path, 0, 20, 50, 3);  // 500 pictures, IBBBP...

  timeline_test::CodedWindow window;
  tkl::VideoOutput video;
  video.SetWindow(&window);
  tkl::AudioOutput audio{"null"};
  const auto session = tkl::FileSession::Open(path, 1, video, audio);
  ASSERT_TRUE(session);
  const auto deadline = std::chrono::steady_clock::now() + kWait;
  while (!session->GetStats().indexComplete && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(2ms);
  ASSERT_TRUE(session->GetStats().indexComplete);
  session->Pause();

  auto clock = std::make_shared<tkl::SyncClock>();
  clock->Set(0, 4.0, true);
  tkl::ClockFollower follower(session->Index(), session->Locator(), session->File(), video, clock,
                              tkl::FollowSpan{0, INT64_MIN, INT64_MAX}, tkl::DecodeLevel(0ms, 0ms));
  // Thinned for a while (key frames only once it has been for half a second).
  const auto thinBy = std::chrono::steady_clock::now() + kWait;
  while (follower.Level() < tkl::DecodeLevel::kKeyFrames && clock->NowMs() < 15000 &&
         std::chrono::steady_clock::now() < thinBy)
    std::this_thread::sleep_for(1ms);
  ASSERT_GT(follower.Level(), tkl::DecodeLevel::kEveryFrame);

  // Stopped between two key frames, on a picture nothing refers to (1 after a multiple of 4).
  const int stop = std::clamp<int>(static_cast<int>(clock->NowMs() / 40 / 50), 1, 8) * 50 + 21;
  clock->Set(stop * 40, 4.0, false);
  ASSERT_TRUE(window.WaitFor(stop)) << window.Last();
  const std::vector<int> played = window.Numbers();
  for (size_t i = 1; i + 1 < played.size(); ++i) EXPECT_LE(played[i - 1], played[i]) << i;

  for (int n = stop - 1; n >= stop - 25; --n) {  // back into the group before
    clock->Set(n * 40, 4.0, false);
    ASSERT_TRUE(window.WaitFor(n)) << "step back to " << n << " shows " << window.Last();
  }
  for (int n = stop - 24; n <= stop + 10; ++n) {
    clock->Set(n * 40 + 39, 4.0, false);  // anywhere within the picture's 40 ms
    ASSERT_TRUE(window.WaitFor(n)) << "step forward to " << n << " shows " << window.Last();
  }
}

// Where the file's index has not been yet (held here), a seek leaves out what it can by the
// frame rate alone; each still shows exactly the picture at its time, and so do steps.
TEST(ClockFollowerSeeks, BeforeTheIndexEveryPictureIsTheOneAtTheClock) {
  testing_support::TempPrefix dir;
  const std::filesystem::path path = dir.Root() / "01100000.Mp4";
  timeline_test::MakeCodedRecording(path, 0, 20, 50, 3);

  timeline_test::CodedWindow window;
  tkl::VideoOutput video;
  video.SetWindow(&window);
  tkl::AudioOutput audio{"null"};
  tkl::FileSession::Options options;
  options.holdIndexer = true;
  options.probe.headBytes = 16u << 10;  // the index knows the first second or so
  const auto session = tkl::FileSession::Open(path, 1, video, audio, options);
  ASSERT_TRUE(session);
  session->Pause();
  auto clock = std::make_shared<tkl::SyncClock>();
  clock->Set(0, 1.0, false);
  tkl::ClockFollower follower(session->Index(), session->Locator(), session->File(), video, clock,
                              tkl::FollowSpan{0, INT64_MIN, INT64_MAX});
  for (int n : {377, 121, 250, 499, 53, 302}) {
    clock->Set(n * 40 + 20, 1.0, false);
    ASSERT_TRUE(window.WaitFor(n)) << "seek to " << n << " shows " << window.Last();
  }
  EXPECT_FALSE(session->GetStats().indexComplete);
  for (int n = 301; n >= 296; --n) {
    clock->Set(n * 40, 1.0, false);
    ASSERT_TRUE(window.WaitFor(n)) << "step back to " << n << " shows " << window.Last();
  }
  session->ReleaseIndexer();
}

}  // namespace
