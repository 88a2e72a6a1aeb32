// The live view functions of TKL_PlayerExt.h through the C interface: a window's role, the
// figures of a live pane.
#include <gtest/gtest.h>

#include "platform/headless_window.h"
#include "platform/live_clock.h"
#include "tests/media/media_files.h"
#include "tests/media/shared_media.h"
#include "tkl_player/TKL_PlayerExt.h"

namespace {

using namespace std::chrono_literals;

TEST(LiveApi, WindowRolesAreCheckedAndKept) {
  platform::HeadlessWindow w(64, 48);
  EXPECT_EQ(TKL_SetWindowViewRole(nullptr, TKL_VIEW_SELECTED), 0);
  EXPECT_EQ(TKL_SetWindowViewRole(&w, 3), 0);
  EXPECT_EQ(TKL_SetWindowViewRole(&w, -1), 0);
  EXPECT_EQ(TKL_GetWindowViewRole(&w), TKL_VIEW_NORMAL);
  EXPECT_EQ(TKL_SetWindowViewRole(&w, TKL_VIEW_FULL_SCREEN), 1);
  EXPECT_EQ(TKL_GetWindowViewRole(&w), TKL_VIEW_FULL_SCREEN);
  EXPECT_EQ(TKL_SetWindowViewRole(&w, 3), 0);
  EXPECT_EQ(TKL_GetWindowViewRole(&w), TKL_VIEW_FULL_SCREEN) << "a refused role changes nothing";
  EXPECT_EQ(TKL_SetWindowViewRole(&w, TKL_VIEW_NORMAL), 1);
  EXPECT_EQ(TKL_GetWindowViewRole(&w), TKL_VIEW_NORMAL);
  EXPECT_EQ(TKL_GetWindowViewRole(nullptr), TKL_VIEW_NORMAL);
}

TEST(LiveApi, StatisticsOfALiveStream) {
  TKL_LiveStats st{};
  st.size = sizeof st;
  EXPECT_EQ(TKL_GetLiveStats(-1, &st), 0);
  const int32_t h = RODIVODOD_CreatePlayer(5, 0);
  EXPECT_EQ(TKL_GetLiveStats(h, &st), 0) << "no stream open";
  EXPECT_EQ(TKL_GetLiveStats(h, nullptr), 0);

  // Live time stands still: every picture is on time, however fast the data comes.
  platform::SetFakeLiveClock(std::chrono::steady_clock::now());
  const auto bytes = media_test::ReadFile(media_test::Media().video);
  platform::HeadlessWindow w(176, 144);
  RODIVODOD_SetVideoWindow(h, &w, 0);
  ASSERT_EQ(RODIVODOD_StreamOpen(h, bytes.data(), 1024, 9999), 1);
  RODIVODOD_StreamEnableDataDriven(h, 1);
  RODIVODOD_Play(h);
  for (size_t at = 1024; at < bytes.size(); at += 1316)
    RODIVODOD_StreamWriteToBuf(h, bytes.data() + at,
                               static_cast<int32_t>(std::min<size_t>(1316, bytes.size() - at)), 1,
                               500, 1);
  // The last picture ends only with the next one, which has not come.
  ASSERT_TRUE(w.WaitForFrames(99, 20s));
  for (int i = 0; i < 2000; ++i) {
    ASSERT_EQ(TKL_GetLiveStats(h, &st), 1);
    if (st.picturesShown == 99) break;
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_EQ(st.size, sizeof st);
  EXPECT_EQ(st.picturesArrived, 99u);
  EXPECT_EQ(st.picturesShown, 99u);
  EXPECT_EQ(st.picturesDropped, 0u);
  EXPECT_EQ(st.step, 0);
  EXPECT_EQ(st.delayMs, 0) << "live time stood still";
  EXPECT_EQ(st.maxDelayMs, 0);
  EXPECT_DOUBLE_EQ(st.picturesPerSecond, 99 / 2.0) << "all within the last two seconds";

  // A caller that knows only the first fields gets only those.
  TKL_LiveStats small{};
  small.size = offsetof(TKL_LiveStats, picturesShown);
  small.picturesShown = 12345;
  ASSERT_EQ(TKL_GetLiveStats(h, &small), 1);
  EXPECT_EQ(small.picturesArrived, 99u);
  EXPECT_EQ(small.picturesShown, 12345u) << "beyond the size given: untouched";
  small.size = 4;
  EXPECT_EQ(TKL_GetLiveStats(h, &small), 0);
  platform::UseRealLiveClock();
  RODIVODOD_ReleasePlayer(h);
  EXPECT_EQ(TKL_GetLiveStats(h, &st), 0);
}

}  // namespace
