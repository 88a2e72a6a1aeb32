// Parts of the player below the C interface: the sound path and the stream queue's limit.
#include <gtest/gtest.h>

#include "platform/headless_window.h"
#include "tests/media/media_files.h"
#include "tests/media/shared_media.h"
#include "tkl_player/audio_output.h"
#include "tkl_player/stream_session.h"
#include "tkl_player/unit_start_watch.h"
#include "tkl_player/video_output.h"

extern "C" {
#include <libavutil/frame.h>
}

namespace {

using namespace std::chrono_literals;

std::vector<tkl::EsUnit> AudioUnits(const std::filesystem::path& path) {
  const auto bytes = media_test::ReadFile(path);
  std::vector<tkl::EsUnit> units;
  tkl::TsDemuxer d([&](tkl::EsUnit&& u) {
    if (u.kind == tkl::EsUnit::Kind::kAudio) units.push_back(std::move(u));
  });
  d.Feed(bytes.data() + 1024, bytes.size() - 1024);
  d.Flush();
  return units;
}

// Transport packets: `starts` says which begin a unit.
std::vector<uint8_t> Packets(std::initializer_list<bool> starts) {
  std::vector<uint8_t> bytes;
  for (bool start : starts) {
    std::vector<uint8_t> p(188, 0xAB);
    p[0] = 0x47;
    p[1] = start ? 0x41 : 0x01;
    bytes.insert(bytes.end(), p.begin(), p.end());
  }
  return bytes;
}

TEST(UnitStartWatch, WakesWhenAPacketThatStartsAUnitIsCompleteOrTheGridIsLost) {
  const std::vector<uint8_t> stream = Packets({false, true, false, false, true, false});
  struct Case {
    const char* name;
    std::vector<size_t> cuts;  // chunk ends
    std::vector<bool> wakes;   // per chunk
  };
  const Case cases[] = {
      {"whole packets", {188, 376, 564, 752, 940, 1128}, {false, true, false, false, true, false}},
      {"two a chunk", {376, 752, 1128}, {true, false, true}},
      // Cut after the sync byte and inside the second packet's header and payload.
      {"header cut after its first byte", {189, 376, 1128}, {false, true, true}},
      {"unit start packet cut in its payload", {300, 564, 1128}, {false, true, true}},
      {"cut before the last byte of the start packet", {375, 376, 1128}, {false, true, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tkl::UnitStartWatch watch;
    size_t from = 0;
    for (size_t k = 0; k < c.cuts.size(); ++k) {
      EXPECT_EQ(watch.Completes(stream.data() + from, c.cuts[k] - from), c.wakes[k]) << k;
      from = c.cuts[k];
    }
  }
  // Bytes off the grid always wake; the grid is found again at the next sync byte.
  tkl::UnitStartWatch watch;
  const std::vector<uint8_t> junk(50, 0x00);
  EXPECT_TRUE(watch.Completes(junk.data(), junk.size()));
  const std::vector<uint8_t> quiet = Packets({false, false});
  EXPECT_FALSE(watch.Completes(quiet.data(), quiet.size()));
}

TEST(AudioOutput, DecodesAndPlaysOnlyWhenEnabledAndAudible) {
  // ALSA's "null" device takes everything, so the whole path runs without a sound card.
  for (const auto& path : {media_test::Media().aac, media_test::Media().mp2}) {
    SCOPED_TRACE(path);
    const auto units = AudioUnits(path);
    ASSERT_FALSE(units.empty());
    const auto bytes = media_test::ReadFile(path);
    const auto info = common::ParseStreamHeader(bytes.data(), bytes.size());
    ASSERT_TRUE(info);

    tkl::AudioOutput out("null");
    out.Configure(*info);
    for (const auto& u : units) out.Submit(u, true);
    EXPECT_EQ(out.SamplesDecoded(), 0u) << "sound is off until enabled";
    out.SetEnabled(true);
    for (const auto& u : units) out.Submit(u, false);
    EXPECT_EQ(out.SamplesDecoded(), 0u) << "not audible: paused or not at normal speed";
    for (const auto& u : units) out.Submit(u, true);
    // Two seconds of a 16 kHz tone, give or take the codec's frames at the ends.
    EXPECT_NEAR(static_cast<double>(out.SamplesDecoded()), 32000, 2500);
    EXPECT_GT(out.SamplesPlayed(), 0u);
  }
}

TEST(AudioOutput, AMissingDeviceConsumesTheSoundSilently) {
  const auto bytes = media_test::ReadFile(media_test::Media().aac);
  tkl::AudioOutput out("no_such_alsa_device");
  out.Configure(*common::ParseStreamHeader(bytes.data(), bytes.size()));
  out.SetEnabled(true);
  for (const auto& u : AudioUnits(media_test::Media().aac)) out.Submit(u, true);
  EXPECT_GT(out.SamplesDecoded(), 30000u);
  EXPECT_EQ(out.SamplesPlayed(), 0u);
}

TEST(StreamQueue, DropsWhatDoesNotFitCountsItAndResumesAtAKeyFrame) {
  const auto bytes = media_test::ReadFile(media_test::Media().video);
  const auto info = common::ParseStreamHeader(bytes.data(), bytes.size());
  platform::HeadlessWindow w(88, 72);
  tkl::VideoOutput video;
  video.SetWindow(&w);
  tkl::AudioOutput audio("null");
  constexpr size_t kCap = 64 * 1024;
  // Live time stands still, so the delay bound never drops what the queue took.
  const tkl::LiveTime t0 = std::chrono::steady_clock::now();
  tkl::StreamSession s(*info, video, audio, tkl::StreamOptions{kCap, [t0] { return t0; }});
  s.SetPlaying(true);
  // The first second, then a piece larger than the whole queue, then the rest.
  const size_t oneSecond = (bytes.size() - 1024) / 4;
  const uint8_t* body = bytes.data() + 1024;
  for (size_t at = 0; at < oneSecond; at += 1316)
    ASSERT_TRUE(s.Write(body + at, std::min<size_t>(1316, oneSecond - at)));
  EXPECT_FALSE(s.Write(body + oneSecond, kCap + 1));
  for (size_t at = oneSecond + kCap + 1; at < bytes.size() - 1024; at += 1316) {
    const size_t n = std::min<size_t>(1316, bytes.size() - 1024 - at);
    // A full queue refuses and counts a loss; here every further piece must arrive, so the
    // test waits for room first (a network thread would not).
    for (int i = 0; i < 5000 && s.QueuedBytes() + n > kCap; ++i) std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(s.Write(body + at, n));
  }
  // Frames 75 to 98 follow the key frame at 3 s (99 waits for a successor).
  ASSERT_TRUE(w.WaitForFrames(24 + 20, 20s));
  const tkl::StreamStats st = s.Stats();
  EXPECT_EQ(st.chunksDropped, 1u);
  EXPECT_GE(st.bytesDropped, kCap + 1);
  EXPECT_GT(st.unitsSkipped, 0u) << "the rest of the broken group waits for a key frame";
  // What the first second left in the queue decodes; the group cut by the loss does not.
  EXPECT_LE(st.framesShown, 99u - 25u);
}

// A picture made ready ahead of its time is handed over as it was scaled; when the window
// changed size meanwhile it is scaled again for the new size.
TEST(VideoOutput, APictureMadeReadyIsShownAtTheWindowsSizeWhenShown) {
  tkl::FramePtr picture(av_frame_alloc());
  picture->format = AV_PIX_FMT_YUV420P;
  picture->width = 64;
  picture->height = 48;
  ASSERT_EQ(av_frame_get_buffer(picture.get(), 0), 0);
  for (int p = 0; p < 3; ++p)
    std::fill_n(picture->data[p], picture->linesize[p] * (p == 0 ? 48 : 24), p == 0 ? 200 : 128);

  platform::HeadlessWindow window(32, 24);
  tkl::VideoOutput video;
  video.SetWindow(&window);
  tkl::VideoOutput::Ready ready = video.Prepare(picture.get(), 1000);
  EXPECT_EQ(window.LastFrame(), nullptr) << "nothing shown before its time";
  const platform::VideoFrame* scaled = ready.scaled.get();
  video.ShowReady(std::move(ready));
  ASSERT_NE(window.LastFrame(), nullptr);
  EXPECT_EQ(window.LastFrame().get(), scaled) << "handed over, not scaled again";
  EXPECT_EQ(window.LastFrame()->ptsMs, 1000);

  ready = video.Prepare(picture.get(), 1040);
  window.Resize(48, 36);
  video.ShowReady(std::move(ready));
  EXPECT_EQ(window.LastFrame()->width, 48);
  EXPECT_EQ(window.LastFrame()->height, 36);
  EXPECT_EQ(window.LastFrame()->ptsMs, 1040);
  const uint8_t* px = window.LastFrame()->pixels.data();
  EXPECT_NEAR(px[1], 200 * 255 / 219 - 18, 8) << "the picture's grey, BGRA";
  EXPECT_EQ(video.FramesShown(), 2u);
}

}  // namespace
