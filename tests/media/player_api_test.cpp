// libTKL_Player through its C interface: handles, stream mode, file mode basics, windows.
#include <gtest/gtest.h>

#include <random>
#include <thread>

#include "common/stream_header.h"
#include "platform/headless_window.h"
#include "platform/live_clock.h"
#include "tests/media/media_files.h"
#include "tests/media/shared_media.h"
#include "tkl_player/TKL_PlayerExt.h"

namespace {

using namespace std::chrono_literals;
using media_test::Media;
using media_test::ReadFile;

// Every wait on a window is bounded by this, so a test that gets no picture or message fails
// instead of hanging.
constexpr auto kWait = 20s;

// Live time stands still: data fed faster than real time still arrives "now", so the
// library's delay bound never drops it and every picture is shown.
struct FrozenLiveClock {
  // Fixes live time at the moment of construction; the destructor goes back to the real clock so
  // later tests see time move.
  FrozenLiveClock() { platform::SetFakeLiveClock(std::chrono::steady_clock::now()); }
  ~FrozenLiveClock() { platform::UseRealLiveClock(); }
};

// A player that is released at the end of the test.
struct PlayerHandle {
  // Each test gets its own player; tests treat a handle above zero as valid.
  int32_t h = RODIVODOD_CreatePlayer(5, 0);
  ~PlayerHandle() { RODIVODOD_ReleasePlayer(h); }
};

// Plays a file through to its end as fast as the API allows; returns the checksums shown.
std::vector<uint64_t> PlayFileToEnd(const std::filesystem::path& path, int32_t* frames = nullptr) {
  // File mode and stream mode both use 176 x 144 windows, because checksums are only comparable
  // between pictures of the same size.
  platform::HeadlessWindow w(176, 144);
  PlayerHandle p;
  EXPECT_EQ(RODIVODOD_SetVideoWindow(p.h, &w, 0), 1);
  EXPECT_EQ(RODIVODOD_FileOpen(p.h, path.c_str()), 1);
  EXPECT_EQ(RODIVODOD_FileSetEndNotify(p.h, &w, TKL_WM_FILE_END, 0), 1);
  // Speed 9 with every frame shown means no picture is skipped, so the number of checksums equals
  // the file's total frame count.
  EXPECT_EQ(RODIVODOD_SetPlaySpeed(p.h, 9.0f), 1);
  EXPECT_EQ(TKL_FileSetEveryFrame(p.h, 1), 1);
  EXPECT_EQ(RODIVODOD_Play(p.h), 1);
  // The end notification goes to the same window, so this returns once the last frame has been
  // handled.
  EXPECT_TRUE(w.WaitForMessage(kWait));
  if (frames) *frames = static_cast<int32_t>(RODIVODOD_FileGetTotalFrame(p.h));
  return w.Checksums();
}

TEST(PlayerHandles, InvalidAndReleasedHandlesFailCleanly) {
  PlayerHandle live;
  ASSERT_GT(live.h, 0);
  // Made and then released, this handle was once valid and is now stale; a second release of it
  // must return 0.
  const int32_t released = RODIVODOD_CreatePlayer(5, 0);
  ASSERT_GT(released, 0);
  ASSERT_NE(released, live.h);
  EXPECT_EQ(RODIVODOD_ReleasePlayer(released), 1);
  EXPECT_EQ(RODIVODOD_ReleasePlayer(released), 0);

  platform::HeadlessWindow w(64, 48);
  const auto header = common::BuildStreamHeader({});
  // One 188-byte packet with only its sync byte set; its content does not matter because every
  // call must be refused on the handle alone.
  const uint8_t data[188] = {0x47};
  for (int32_t h : {-1, -7, 0, released, 999999}) {
    SCOPED_TRACE(h);
    // Preset so the test can see that the failing key-frame getters leave their output untouched.
    uint32_t pos = 12345;
    EXPECT_EQ(RODIVODOD_SetDisplayMode(h, 0, 0), 0);
    EXPECT_EQ(RODIVODOD_SetVideoWindow(h, &w, 0), 0);
    EXPECT_EQ(RODIVODOD_GetMediaStreamType(h), 0);
    EXPECT_EQ(RODIVODOD_EnableAudio(h, 1), 0);
    EXPECT_EQ(RODIVODOD_SetPlaySpeed(h, 1.0f), 0);
    EXPECT_EQ(RODIVODOD_Play(h), 0);
    EXPECT_EQ(RODIVODOD_Pause(h), 0);
    EXPECT_EQ(RODIVODOD_SetPostFilter(h, 4), 0);
    EXPECT_EQ(RODIVODOD_CaptureBitmap(h, "/tmp/never.bmp", 0), 0);
    EXPECT_EQ(RODIVODOD_FileOpen(h, Media().video.c_str()), 0);
    EXPECT_EQ(RODIVODOD_FileClose(h), 0);
    EXPECT_EQ(RODIVODOD_FileSetEndNotify(h, &w, TKL_WM_FILE_END, 0), 0);
    EXPECT_EQ(RODIVODOD_FileGetTotalTime(h), 0u);
    EXPECT_EQ(RODIVODOD_FileGetPlayedTime(h), 0u);
    EXPECT_EQ(RODIVODOD_FileGetTotalFrame(h), 0u);
    EXPECT_EQ(RODIVODOD_FileGetPlayedFrame(h), 0u);
    EXPECT_EQ(RODIVODOD_FileStepPlay(h, 1), 0);
    EXPECT_EQ(RODIVODOD_FileSetPlayTime(h, 1000), 0);
    EXPECT_EQ(RODIVODOD_GetKeyFramePos(h, &pos), 0);
    EXPECT_EQ(RODIVODOD_GetNextKeyFramePos(h, &pos), 0);
    EXPECT_EQ(pos, 12345u) << "the result is left alone";
    EXPECT_EQ(RODIVODOD_StreamOpen(h, header.data(), 1024, 9999), 0);
    EXPECT_EQ(RODIVODOD_StreamEnableDataDriven(h, 1), 0);
    EXPECT_EQ(RODIVODOD_StreamWriteToBuf(h, data, sizeof data, 1, 500, 1), 0);
    EXPECT_EQ(RODIVODOD_ReleasePlayer(h), 0);
  }
  // None of the refused calls may draw on the window or post a message to it.
  EXPECT_EQ(w.FrameCount(), 0u);
  EXPECT_EQ(w.PendingMessages(), 0u);
  EXPECT_EQ(RODIVODOD_SetDisplayMode(live.h, 0, 0), 1) << "other handles are untouched";
}

TEST(PlayerStream, OpenRefusesBadHeadersAndReportsTheStreamType) {
  PlayerHandle p;
  common::StreamInfo info;
  auto good = common::BuildStreamHeader(info);
  // 1000 bytes is 24 short of the 1024-byte header, so even a good header is refused.
  EXPECT_EQ(RODIVODOD_StreamOpen(p.h, good.data(), 1000, 9999), 0) << "short";
  // Each copy has one byte changed (XOR 0x5a) at offset 0, 4, 8 or 28, and every one must be
  // refused.
  for (size_t at : {size_t{0}, size_t{4}, size_t{8}, size_t{28}}) {
    auto bad = good;
    bad[at] ^= 0x5a;
    EXPECT_EQ(RODIVODOD_StreamOpen(p.h, bad.data(), 1024, 9999), 0) << at;
  }
  EXPECT_EQ(RODIVODOD_GetMediaStreamType(p.h), 0) << "nothing open yet";
  ASSERT_EQ(RODIVODOD_StreamOpen(p.h, good.data(), 1024, 9999), 1);
  EXPECT_EQ(RODIVODOD_GetMediaStreamType(p.h), 1);
  info.audioCodec = common::AudioCodec::kMp2;
  info.sampleRate = 16000;
  info.channels = 1;
  const auto withSound = common::BuildStreamHeader(info);
  // A second open on the same handle with a header that has sound succeeds, and the reported type
  // changes.
  ASSERT_EQ(RODIVODOD_StreamOpen(p.h, withSound.data(), 1024, 9999), 1);
  EXPECT_NE(RODIVODOD_GetMediaStreamType(p.h), 1);
}

TEST(PlayerStream, RandomSplitsShowTheSameFramesAsFileMode) {
  const FrozenLiveClock frozen;
  for (const auto& path : {Media().video, Media().aac}) {
    SCOPED_TRACE(path);
    int32_t total = 0;
    const std::vector<uint64_t> fromFile = PlayFileToEnd(path, &total);
    ASSERT_EQ(static_cast<int32_t>(fromFile.size()), total);

    const auto bytes = ReadFile(path);
    platform::HeadlessWindow w(176, 144);
    PlayerHandle p;
    ASSERT_EQ(RODIVODOD_SetDisplayMode(p.h, 0, 0), 1);
    ASSERT_EQ(RODIVODOD_SetVideoWindow(p.h, &w, 0), 1);
    // The whole file is passed, but only its first 1024 bytes are taken as the header; the body is
    // written afterwards, starting at offset 1024.
    ASSERT_EQ(RODIVODOD_StreamOpen(p.h, bytes.data(), 1024, 9999), 1);
    ASSERT_EQ(RODIVODOD_StreamEnableDataDriven(p.h, 1), 1);
    ASSERT_EQ(RODIVODOD_Play(p.h), 1);
    // A fixed seed repeats the same splits on every run. Pieces of 1 to 2000 bytes cut transport
    // packets at arbitrary points; the last piece is clamped to what is left.
    std::mt19937 rng(11);
    for (size_t at = 1024; at < bytes.size();) {
      const size_t n = std::min<size_t>(bytes.size() - at, 1 + rng() % 2000);
      ASSERT_EQ(
          RODIVODOD_StreamWriteToBuf(p.h, bytes.data() + at, static_cast<int32_t>(n), 1, 500, 1),
          1);
      at += n;
    }
    // The last picture ends only with the next one, which a live stream has not sent yet.
    ASSERT_TRUE(w.WaitForFrames(fromFile.size() - 1, kWait));
    auto live = w.Checksums();
    // Anything shown beyond that count is dropped, so only the first size - 1 pictures are
    // compared with file mode.
    live.resize(fromFile.size() - 1);
    EXPECT_TRUE(std::equal(live.begin(), live.end(), fromFile.begin()));
  }
}

TEST(PlayerStream, WithoutDataDrivenModeFramesFollowTheirTimestamps) {
  const auto bytes = ReadFile(Media().video);
  platform::HeadlessWindow w(88, 72);
  PlayerHandle p;
  RODIVODOD_SetVideoWindow(p.h, &w, 0);
  ASSERT_EQ(RODIVODOD_StreamOpen(p.h, bytes.data(), 1024, 9999), 1);
  // Data-driven mode off: pictures are paced by their timestamps, not by when data arrives.
  ASSERT_EQ(RODIVODOD_StreamEnableDataDriven(p.h, 0), 1);
  RODIVODOD_Play(p.h);
  // Four seconds of stream arrive at once; the pictures still take their time.
  ASSERT_EQ(RODIVODOD_StreamWriteToBuf(p.h, bytes.data() + 1024,
                                       static_cast<int32_t>(bytes.size() - 1024), 1, 500, 1),
            1);
  ASSERT_TRUE(w.WaitForFrames(1, kWait));
  const auto first = std::chrono::steady_clock::now();
  const int64_t firstPts = w.LastFrame()->ptsMs;
  ASSERT_TRUE(w.WaitForFrames(99, kWait));
  // Frames 1 to 99 span 98 periods of 40 ms, which is 3920 ms; 3800 ms leaves some room for
  // scheduling.
  EXPECT_GE(std::chrono::steady_clock::now() - first, 3800ms) << "98 frame periods of 40 ms";
  EXPECT_EQ(w.LastFrame()->ptsMs - firstPts, 98 * 40);
}

TEST(PlayerStream, DecodingResumesAtTheNextKeyFrameAfterLostBytes) {
  const FrozenLiveClock frozen;
  const auto bytes = ReadFile(Media().video);
  const std::vector<uint64_t> fromFile = PlayFileToEnd(Media().video);
  platform::HeadlessWindow w(176, 144);
  PlayerHandle p;
  RODIVODOD_SetVideoWindow(p.h, &w, 0);
  ASSERT_EQ(RODIVODOD_StreamOpen(p.h, bytes.data(), 1024, 9999), 1);
  RODIVODOD_Play(p.h);
  // Whole datagrams of seven packets, one of them lost in the second second.
  const size_t datagram = 7 * 188;
  size_t sent = 0;
  for (size_t at = 1024, i = 0; at < bytes.size(); at += datagram, ++i) {
    if (i == 60) continue;
    const size_t n = std::min(datagram, bytes.size() - at);
    RODIVODOD_StreamWriteToBuf(p.h, bytes.data() + at, static_cast<int32_t>(n), 1, 500, 1);
    sent += n;
  }
  // Frames 75 and later (the key frame at 3 s onwards) all arrive and decode exactly.
  const size_t last = fromFile.size() - 1;
  // Waits until at least 50 pictures have been shown, then polls for the rest.
  ASSERT_TRUE(w.WaitForFrames(50, kWait));
  std::vector<uint64_t> tail;
  // Polls up to 200 times, 50 ms apart. Each round takes every picture from the first one matching
  // file frame 75, until all of frames 75 to last - 1 are there. With 100 frames that is 24
  // pictures.
  for (int i = 0; i < 200 && tail.size() < last - 75; ++i) {
    const auto got = w.Checksums();
    const auto it = std::find(got.begin(), got.end(), fromFile[75]);
    tail.assign(it, got.end());
    if (tail.size() < last - 75) std::this_thread::sleep_for(50ms);
  }
  ASSERT_EQ(tail.size(), last - 75);
  EXPECT_TRUE(std::equal(tail.begin(), tail.end(), fromFile.begin() + 75));
  // If every frame except the last had been shown, the damaged group would have been displayed;
  // showing fewer proves part of it was held back.
  EXPECT_LT(w.FrameCount(), last) << "pictures of the broken group are not shown";
}

TEST(PlayerFile, OpenRefusesBadFilesAndCountsLikeFfprobe) {
  const auto dir = Media().dir;
  PlayerHandle p;
  EXPECT_EQ(RODIVODOD_FileOpen(p.h, (dir / "missing.mp4").c_str()), 0);
  auto bytes = ReadFile(Media().video);
  // Only the first byte is changed, so the file size and the rest of the content stay good.
  bytes[0] = 'X';
  media_test::WriteFile(dir / "badmagic.mp4", bytes.data(), bytes.size());
  EXPECT_EQ(RODIVODOD_FileOpen(p.h, (dir / "badmagic.mp4").c_str()), 0);
  // 500 bytes is shorter than the 1024-byte header.
  media_test::WriteFile(dir / "short.mp4", bytes.data(), 500);
  EXPECT_EQ(RODIVODOD_FileOpen(p.h, (dir / "short.mp4").c_str()), 0);

  for (const auto& path : {Media().video, Media().aac, Media().mp2}) {
    SCOPED_TRACE(path);
    const media_test::ProbedVideo probe = media_test::Probe(path);
    ASSERT_GT(probe.frames, 0);
    ASSERT_EQ(RODIVODOD_FileOpen(p.h, path.c_str()), 1);
    EXPECT_EQ(RODIVODOD_FileGetTotalFrame(p.h), static_cast<uint32_t>(probe.frames));
    // The player reports milliseconds and ffprobe reports seconds; they must agree within 1 ms.
    EXPECT_NEAR(RODIVODOD_FileGetTotalTime(p.h), probe.durationSeconds * 1000, 1.0);
    // Of the three files, only the plain video file reports stream type 1.
    EXPECT_EQ(RODIVODOD_GetMediaStreamType(p.h) == 1, path == Media().video);
    EXPECT_EQ(RODIVODOD_FileGetPlayedFrame(p.h), 0u);
    EXPECT_EQ(RODIVODOD_FileClose(p.h), 1);
    // After a close, the frame count goes back to zero.
    EXPECT_EQ(RODIVODOD_FileGetTotalFrame(p.h), 0u);
  }
}

TEST(PlayerFile, EndNotificationArrivesOnceWithTheHandle) {
  // The dialog window has no picture area and serves only to receive the end message.
  platform::HeadlessWindow video(176, 144), dialog(0, 0);
  PlayerHandle p;
  RODIVODOD_SetVideoWindow(p.h, &video, 0);
  ASSERT_EQ(RODIVODOD_FileOpen(p.h, Media().aac.c_str()), 1);
  RODIVODOD_FileSetEndNotify(p.h, &dialog, TKL_WM_FILE_END, 0);
  RODIVODOD_SetPlaySpeed(p.h, 9.0f);
  TKL_FileSetEveryFrame(p.h, 1);
  RODIVODOD_Play(p.h);
  const auto m = dialog.WaitForMessage(kWait);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->message, 0x0900u);
  // wParam carries the player handle, so one window can tell which player finished.
  EXPECT_EQ(m->wParam, static_cast<uintptr_t>(p.h));
  EXPECT_EQ(RODIVODOD_FileGetPlayedFrame(p.h), RODIVODOD_FileGetTotalFrame(p.h));
  // At speed 9 with every frame shown, each frame reached the video window exactly once.
  EXPECT_EQ(video.FrameCount(), RODIVODOD_FileGetTotalFrame(p.h));
  // Play and pause at the end change nothing and post nothing more.
  RODIVODOD_Play(p.h);
  RODIVODOD_Pause(p.h);
  RODIVODOD_Play(p.h);
  EXPECT_FALSE(dialog.WaitForMessage(500ms));
  EXPECT_EQ(video.PendingMessages(), 0u);
}

TEST(PlayerWindows, PictureFollowsTheWindowAndItsSize) {
  platform::HeadlessWindow pane(176, 144), popup(320, 240);
  PlayerHandle p;
  ASSERT_EQ(RODIVODOD_SetVideoWindow(p.h, &pane, 0), 1);
  // A null window is refused, and the pane stays the video window.
  EXPECT_EQ(RODIVODOD_SetVideoWindow(p.h, nullptr, 0), 0);
  ASSERT_EQ(RODIVODOD_FileOpen(p.h, Media().video.c_str()), 1);
  // Stepping shows one picture even though the player is not playing.
  ASSERT_EQ(RODIVODOD_FileStepPlay(p.h, 1), 1);
  ASSERT_TRUE(pane.WaitForFrames(1, kWait));
  EXPECT_EQ(pane.LastFrame()->width, 176);

  // To the popup: it shows the paused picture at its own size; the pane is cleared.
  ASSERT_EQ(RODIVODOD_SetVideoWindow(p.h, &popup, 0), 1);
  ASSERT_EQ(popup.FrameCount(), 1u);
  EXPECT_EQ(popup.LastFrame()->width, 320);
  EXPECT_EQ(popup.LastFrame()->height, 240);
  EXPECT_EQ(pane.LastFrame(), nullptr);
  RODIVODOD_FileStepPlay(p.h, 1);
  ASSERT_TRUE(popup.WaitForFrames(2, kWait));
  // The second step went only to the popup, so the pane still counts one picture.
  EXPECT_EQ(pane.FrameCount(), 1u);

  // And back, after the pane grew.
  pane.Resize(352, 288);
  ASSERT_EQ(RODIVODOD_SetVideoWindow(p.h, &pane, 0), 1);
  EXPECT_EQ(pane.LastFrame()->width, 352);
  EXPECT_EQ(pane.LastFrame()->height, 288);
  EXPECT_EQ(popup.LastFrame(), nullptr);
}

TEST(PlayerThreads, WindowAndSoundChangeWhileAnotherThreadFeeds) {
  const auto bytes = ReadFile(Media().aac);
  platform::HeadlessWindow a(96, 64), b(64, 96);
  PlayerHandle p;
  RODIVODOD_SetVideoWindow(p.h, &a, 0);
  ASSERT_EQ(RODIVODOD_StreamOpen(p.h, bytes.data(), 1024, 9999), 1);
  RODIVODOD_Play(p.h);
  std::atomic<bool> done{false};
  // The feeder writes 1316-byte pieces while the main thread keeps changing the window and the
  // sound.
  std::thread feeder([&] {
    for (size_t at = 1024; at < bytes.size(); at += 1316)
      RODIVODOD_StreamWriteToBuf(p.h, bytes.data() + at,
                                 static_cast<int32_t>(std::min<size_t>(1316, bytes.size() - at)), 1,
                                 500, 1);
    done = true;
  });
  // Runs at least 20 rounds and keeps going until the feeder finishes. Odd rounds pick window a
  // with sound on; even rounds pick b with sound off.
  for (int i = 0; !done || i < 20; ++i) {
    RODIVODOD_SetVideoWindow(p.h, i % 2 ? &a : &b, 0);
    RODIVODOD_EnableAudio(p.h, i % 2);
    RODIVODOD_GetMediaStreamType(p.h);
    std::this_thread::sleep_for(1ms);
  }
  feeder.join();
  // Ends on window a, which is the window that must then receive a picture.
  RODIVODOD_SetVideoWindow(p.h, &a, 0);
  EXPECT_TRUE(a.WaitForFrames(1, kWait));
  // Releasing while the decode thread may still be busy ends it cleanly.
  RODIVODOD_ReleasePlayer(p.h);
  // After release, the handle is refused like any invalid one; PlayerHandle's own release at scope
  // end then returns 0.
  EXPECT_EQ(RODIVODOD_Play(p.h), 0);
}

}  // namespace
