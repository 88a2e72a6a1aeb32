// File mode through the C interface: stepping, seeking, key-frame positions and clips,
// snapshots, smoothing, speed, and recordings still being written.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <thread>

#include "platform/headless_window.h"
#include "tests/media/media_files.h"
#include "tests/media/shared_media.h"
#include "tests/support/temp_prefix.h"
#include "tkl_player/TKL_PlayerExt.h"

namespace {

using namespace std::chrono_literals;
using media_test::Media;
using media_test::ReadFile;

constexpr auto kWait = 20s;

// An open file on a headless window, with the checksums of every frame of the file at the
// window's size (taken once, by playing it through).
class FileFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_GT(h_, 0);
    ASSERT_EQ(RODIVODOD_SetVideoWindow(h_, &window_, 0), 1);
    ASSERT_EQ(RODIVODOD_FileOpen(h_, Media().video.c_str()), 1);
  }
  void TearDown() override { RODIVODOD_ReleasePlayer(h_); }

  static const std::vector<uint64_t>& AllFrames() {
    static const std::vector<uint64_t> frames = [] {
      platform::HeadlessWindow w(176, 144);
      const int32_t h = RODIVODOD_CreatePlayer(5, 0);
      RODIVODOD_SetVideoWindow(h, &w, 0);
      RODIVODOD_FileOpen(h, Media().video.c_str());
      RODIVODOD_FileSetEndNotify(h, &w, TKL_WM_FILE_END, 0);
      RODIVODOD_SetPlaySpeed(h, 9.0f);
      TKL_FileSetEveryFrame(h, 1);
      RODIVODOD_Play(h);
      EXPECT_TRUE(w.WaitForMessage(kWait));
      RODIVODOD_ReleasePlayer(h);
      return w.Checksums();
    }();
    return frames;
  }

  // Runs a command that shows one picture and returns that picture's checksum.
  template <typename Fn>
  uint64_t Shown(Fn&& command) {
    const uint64_t before = window_.FrameCount();
    EXPECT_EQ(command(), 1);
    EXPECT_TRUE(window_.WaitForFrames(before + 1, kWait));
    return window_.Checksums().back();
  }

  uint64_t SeekTo(uint32_t ms) {
    return Shown([&] { return RODIVODOD_FileSetPlayTime(h_, ms); });
  }
  uint64_t Step(int forward) {
    return Shown([&] { return RODIVODOD_FileStepPlay(h_, forward); });
  }

  platform::HeadlessWindow window_{176, 144};
  int32_t h_ = RODIVODOD_CreatePlayer(5, 0);
};

TEST_F(FileFixture, SeekLandsOnTheFrameAtTheRequestedTime) {
  const auto& all = AllFrames();
  ASSERT_EQ(all.size(), 100u);
  // 25 fps: frame i covers [40 i, 40 (i + 1)) ms; beyond the end is the last frame.
  const struct {
    uint32_t ms;
    uint32_t frame;
  } cases[] = {{2000, 50}, {0, 0},     {39, 0},    {40, 1},    {1999, 49},
               {2041, 51}, {3960, 99}, {1234, 30}, {99999, 99}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ms);
    EXPECT_EQ(SeekTo(c.ms), all[c.frame]);
    EXPECT_EQ(RODIVODOD_FileGetPlayedFrame(h_), c.frame + 1);
    EXPECT_EQ(RODIVODOD_FileGetPlayedTime(h_), c.frame * 40);
  }
}

TEST_F(FileFixture, StepsLandOnNeighbouringFramesAcrossKeyFrames) {
  const auto& all = AllFrames();
  EXPECT_EQ(Step(1), all[0]) << "the first step shows the first frame";
  EXPECT_EQ(Step(0), all[0]) << "no frame before the first";
  SeekTo(2000);  // frame 50, a key frame
  EXPECT_EQ(Step(1), all[51]);
  EXPECT_EQ(Step(0), all[50]);
  EXPECT_EQ(Step(0), all[49]) << "back over the key frame decodes from the one before";
  EXPECT_EQ(Step(0), all[48]);
  EXPECT_EQ(RODIVODOD_FileGetPlayedFrame(h_), 49u);
  EXPECT_EQ(Step(1), all[49]);
  SeekTo(3960);
  EXPECT_EQ(RODIVODOD_FileStepPlay(h_, 1), 1);
  EXPECT_FALSE(window_.WaitForFrames(window_.FrameCount() + 1, 300ms)) << "nothing after the last";
  EXPECT_EQ(RODIVODOD_FileGetPlayedFrame(h_), 100u);
}

TEST_F(FileFixture, KeyFramePositionsAreFfprobesPlusTheHeader) {
  const media_test::ProbedVideo probe = media_test::Probe(Media().video);
  ASSERT_EQ(probe.keyPositions.size(), 4u);
  const uint32_t fileSize = static_cast<uint32_t>(std::filesystem::file_size(Media().video));
  for (uint32_t frame : {0u, 10u, 24u, 25u, 60u, 99u}) {
    SCOPED_TRACE(frame);
    SeekTo(frame * 40);
    const size_t group = frame / 25;
    uint32_t at = 0, next = 0;
    ASSERT_EQ(RODIVODOD_GetKeyFramePos(h_, &at), 1);
    ASSERT_EQ(RODIVODOD_GetNextKeyFramePos(h_, &next), 1);
    EXPECT_EQ(at, probe.keyPositions[group] + 1024);
    EXPECT_EQ(next, group + 1 < 4 ? probe.keyPositions[group + 1] + 1024 : fileSize)
        << "after the last key frame the clip runs to the end of the file";
  }
}

TEST_F(FileFixture, HeaderPlusTheBytesBetweenTwoKeyFramesPlaysOnItsOwn) {
  const auto& all = AllFrames();
  uint32_t start = 0, end = 0;
  SeekTo(1000);
  RODIVODOD_GetKeyFramePos(h_, &start);
  SeekTo(2500);
  RODIVODOD_GetNextKeyFramePos(h_, &end);
  ASSERT_LT(start, end);
  const auto bytes = ReadFile(Media().video);
  std::vector<uint8_t> clip(bytes.begin(), bytes.begin() + 1024);
  clip.insert(clip.end(), bytes.begin() + start, bytes.begin() + end);
  const auto path = Media().dir / "clip.mp4";
  media_test::WriteFile(path, clip.data(), clip.size());

  platform::HeadlessWindow w(176, 144);
  const int32_t h = RODIVODOD_CreatePlayer(5, 0);
  RODIVODOD_SetVideoWindow(h, &w, 0);
  ASSERT_EQ(RODIVODOD_FileOpen(h, path.c_str()), 1);
  EXPECT_EQ(RODIVODOD_FileGetTotalFrame(h), 50u) << "frames 25 to 74";
  EXPECT_EQ(RODIVODOD_FileGetTotalTime(h), 2000u);
  RODIVODOD_FileSetEndNotify(h, &w, TKL_WM_FILE_END, 0);
  RODIVODOD_SetPlaySpeed(h, 9.0f);
  TKL_FileSetEveryFrame(h, 1);
  RODIVODOD_Play(h);
  ASSERT_TRUE(w.WaitForMessage(kWait));
  EXPECT_EQ(w.Checksums(), std::vector<uint64_t>(all.begin() + 25, all.begin() + 75));
  RODIVODOD_ReleasePlayer(h);
}

// Sum of the squared differences of neighbouring pixels: dominated by sharp edges, so much
// less for a smoothed picture.
uint64_t Roughness(const std::vector<uint8_t>& bmp) {
  const uint32_t w = bmp[18] | bmp[19] << 8, hgt = bmp[22] | bmp[23] << 8;
  const uint32_t row = (w * 3 + 3) & ~3u;
  uint64_t sum = 0;
  for (uint32_t y = 0; y < hgt; ++y)
    for (uint32_t x = 3; x < w * 3; ++x)
      sum += static_cast<uint64_t>(std::pow(bmp[54 + y * row + x] - bmp[54 + y * row + x - 3], 2));
  return sum;
}

TEST_F(FileFixture, CaptureWritesTheNativePictureAndSmoothingShowsInIt) {
  testing_support::TempPrefix prefix;
  const std::string plain = "C:\\snap_plain.bmp", smooth = "C:\\snap_smooth.bmp";
  EXPECT_EQ(RODIVODOD_CaptureBitmap(h_, plain.c_str(), 0), 0) << "no picture yet";
  EXPECT_FALSE(std::filesystem::exists(prefix.Host(plain)));

  SeekTo(1200);
  ASSERT_EQ(RODIVODOD_CaptureBitmap(h_, plain.c_str(), 0), 1);
  const auto bmp = ReadFile(prefix.Host(plain));
  ASSERT_EQ(bmp.size(), 54u + 352 * 3 * 288) << "native 352 x 288, not the window's size";
  EXPECT_EQ(bmp[0], 'B');
  EXPECT_EQ(bmp[1], 'M');
  EXPECT_EQ(bmp[28], 24) << "bits per pixel";
  EXPECT_EQ(bmp[18] | bmp[19] << 8, 352);
  EXPECT_EQ(bmp[22] | bmp[23] << 8, 288);
  // Bottom-up rows: the last row of the file is the top of the picture, where the black
  // label box is; the first row is the bottom, inside the black time box too, but row 150
  // (in the middle) is bright pattern.
  const size_t top = 54 + size_t{352 * 3} * 287;
  EXPECT_LT(bmp[top + 3], 40);
  EXPECT_GT(bmp[54 + size_t{352 * 3} * 150 + 200 * 3 + 1], 40);

  ASSERT_EQ(RODIVODOD_SetPostFilter(h_, 4), 1);
  SeekTo(1200);
  ASSERT_EQ(RODIVODOD_CaptureBitmap(h_, smooth.c_str(), 0), 1);
  const auto smoothed = ReadFile(prefix.Host(smooth));
  ASSERT_EQ(smoothed.size(), bmp.size());
  EXPECT_LT(Roughness(smoothed) * 3, Roughness(bmp) * 2) << "visibly smoother";

  ASSERT_EQ(RODIVODOD_SetPostFilter(h_, 0), 1);
  SeekTo(1200);
  ASSERT_EQ(RODIVODOD_CaptureBitmap(h_, plain.c_str(), 0), 1);
  EXPECT_EQ(ReadFile(prefix.Host(plain)), bmp) << "off again";
  EXPECT_EQ(RODIVODOD_CaptureBitmap(h_, "Q:\\no\\such\\drive.bmp", 0), 0);
}

TEST_F(FileFixture, SpeedSetsThePaceWithinItsRange) {
  for (float bad : {0.05f, 9.5f, -1.0f, NAN}) EXPECT_EQ(RODIVODOD_SetPlaySpeed(h_, bad), 0) << bad;
  // At 0.1 the first second of real time shows at most the first few frames.
  ASSERT_EQ(RODIVODOD_SetPlaySpeed(h_, 0.1f), 1);
  RODIVODOD_Play(h_);
  ASSERT_TRUE(window_.WaitForFrames(1, kWait));
  std::this_thread::sleep_for(1s);
  EXPECT_LE(RODIVODOD_FileGetPlayedFrame(h_), 4u);
  // At 9.0 the rest of the four seconds plays in well under four seconds.
  RODIVODOD_FileSetEndNotify(h_, &window_, TKL_WM_FILE_END, 0);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(RODIVODOD_SetPlaySpeed(h_, 9.0f), 1);
  ASSERT_TRUE(window_.WaitForMessage(kWait));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3500ms);
  EXPECT_EQ(RODIVODOD_FileGetPlayedFrame(h_), 100u);
}

TEST_F(FileFixture, PauseHoldsThePictureAndPlayGoesOn) {
  RODIVODOD_SetPlaySpeed(h_, 2.0f);
  RODIVODOD_Play(h_);
  ASSERT_TRUE(window_.WaitForFrames(5, kWait));
  ASSERT_EQ(RODIVODOD_Pause(h_), 1);
  // Once paused the frame number stops moving.
  uint32_t held = RODIVODOD_FileGetPlayedFrame(h_);
  for (int i = 0; i < 3; ++i) {
    std::this_thread::sleep_for(100ms);
    const uint32_t now = RODIVODOD_FileGetPlayedFrame(h_);
    EXPECT_LE(now, held + 1) << "at most the picture that was due when pausing";
    held = now;
  }
  const uint64_t shown = window_.FrameCount();
  ASSERT_EQ(RODIVODOD_Play(h_), 1);
  EXPECT_TRUE(window_.WaitForFrames(shown + 3, kWait));
  EXPECT_GT(RODIVODOD_FileGetPlayedFrame(h_), held);
}

TEST(PlayerFileGrowing, ARecordingStillBeingWrittenPlaysToItsPresentEnd) {
  const auto bytes = ReadFile(Media().video);
  // The recorder is in the middle of a packet of frame 60 or so.
  const size_t cut = 1024 + (bytes.size() - 1024) * 6 / 10 + 77;
  const auto path = Media().dir / "growing.mp4";
  media_test::WriteFile(path, bytes.data(), cut);

  platform::HeadlessWindow w(176, 144), full(176, 144);
  const int32_t h = RODIVODOD_CreatePlayer(5, 0);
  RODIVODOD_SetVideoWindow(h, &w, 0);
  ASSERT_EQ(RODIVODOD_FileOpen(h, path.c_str()), 1);
  const uint32_t frames = RODIVODOD_FileGetTotalFrame(h);
  EXPECT_GT(frames, 50u);
  EXPECT_LT(frames, 80u);
  // More is written while it plays; it ends where the file ended when it was opened or
  // later, and every whole frame matches the finished recording.
  {
    std::ofstream more(path, std::ios::binary | std::ios::app);
    more.write(reinterpret_cast<const char*>(bytes.data() + cut), 1000);
  }
  RODIVODOD_FileSetEndNotify(h, &w, TKL_WM_FILE_END, 0);
  RODIVODOD_SetPlaySpeed(h, 9.0f);
  TKL_FileSetEveryFrame(h, 1);
  RODIVODOD_Play(h);
  ASSERT_TRUE(w.WaitForMessage(kWait));
  RODIVODOD_ReleasePlayer(h);

  const int32_t f = RODIVODOD_CreatePlayer(5, 0);
  RODIVODOD_SetVideoWindow(f, &full, 0);
  RODIVODOD_FileOpen(f, Media().video.c_str());
  RODIVODOD_FileSetEndNotify(f, &full, TKL_WM_FILE_END, 0);
  RODIVODOD_SetPlaySpeed(f, 9.0f);
  TKL_FileSetEveryFrame(f, 1);
  RODIVODOD_Play(f);
  ASSERT_TRUE(full.WaitForMessage(kWait));
  RODIVODOD_ReleasePlayer(f);

  const auto partial = w.Checksums();
  const auto whole = full.Checksums();
  ASSERT_GE(partial.size(), frames - 1);
  EXPECT_TRUE(std::equal(partial.begin(), partial.begin() + frames - 1, whole.begin()));
}

}  // namespace
