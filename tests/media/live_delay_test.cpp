// The live path under load: the delay bound and the skip to a key frame (on a simulated
// timeline: real decoding, a clock the test moves), the decoding steps, the governor that
// chooses them, and a live stream session whose clock says its data came late.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include "common/stream_header.h"
#include "platform/headless_window.h"
#include "tests/media/media_files.h"
#include "tests/support/run_command.h"
#include "tkl_player/live_governor.h"
#include "tkl_player/stream_decoder.h"
#include "tkl_player/stream_session.h"

namespace {

using namespace std::chrono_literals;
using tkl::DecodeStep;
using tkl::LiveTime;

// Four seconds of camera-like pictures (noise on a moving pattern), 25 fps, a key frame every
// 25 frames and B-frames between the references, as a transport stream, cut into its video
// units in arrival order.
struct Clip {
  int seconds = 0;  // a key frame each
  std::vector<uint8_t> ts;
  std::vector<size_t> unitStarts;  // where each video unit's first packet begins; then the end
  size_t Units() const { return unitStarts.size() - 1; }
};

Clip MakeClip(common::VideoCodec codec, int seconds) {
  Clip c;
  c.seconds = seconds;
  const auto dir = std::filesystem::temp_directory_path() /
                   ("telvista-live-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto path = dir / "noisy.ts";
  const std::string encoder =
      codec == common::VideoCodec::kH265
          ? "libx265 -preset veryfast -x265-params "
            "keyint=25:min-keyint=25:scenecut=0:open-gop=0:bframes=3:log-level=error"
          : "libx264 -preset veryfast -profile:v high -g 25 -keyint_min 25 -sc_threshold 0 -bf 3";
  testing_support::RunCommand("ffmpeg -nostdin -v error -y -f lavfi -i "
                              "'testsrc2=size=320x240:rate=25,noise=alls=12:allf=t' -t " +
                              std::to_string(seconds) + " -c:v " +
                              encoder + " -f mpegts '" + path.string() + "'");
  c.ts = media_test::ReadFile(path);
  std::filesystem::remove_all(dir);
  tkl::TsDemuxer d(
      [&](tkl::EsUnit&& u) {
        if (u.kind == tkl::EsUnit::Kind::kVideo) c.unitStarts.push_back(u.pos);
      },
      0, codec);
  d.Feed(c.ts.data(), c.ts.size());
  d.Flush();
  c.unitStarts.push_back(c.ts.size());
  return c;
}

const Clip& NoisyClip(common::VideoCodec codec = common::VideoCodec::kH264) {
  static const Clip h264 = MakeClip(common::VideoCodec::kH264, 4);
  if (codec == common::VideoCodec::kH264) return h264;
  static const Clip h265 = MakeClip(common::VideoCodec::kH265, 2);  // slower to decode
  return h265;
}

struct ShownPicture {
  int64_t pts;
  bool key;
  std::chrono::milliseconds delay;
  uint64_t skipsBefore;  // backlog skips so far
};

// Unit k's bytes arrive at k x 40 ms (it is complete with the next unit's first packet);
// every unit given to the decoder takes `cost` of the timeline. A picture is on screen when
// the decoding call that gave it out ends.
std::vector<ShownPicture> RunTimeline(std::chrono::microseconds bound, std::chrono::milliseconds cost,
                                      tkl::StreamDecoderCounts* counts = nullptr) {
  const Clip& clip = NoisyClip();
  tkl::AudioOutput audio("null");
  const LiveTime t0 = LiveTime{} + 1h;
  LiveTime t = t0, callEnds = t0;
  std::vector<ShownPicture> shown;
  tkl::StreamDecoder* self = nullptr;
  tkl::StreamDecoder d(common::VideoCodec::kH264, audio, [&](AVFrame* f, int64_t pts, LiveTime arrival) {
    shown.push_back({pts, f->key_frame != 0,
                     std::chrono::duration_cast<std::chrono::milliseconds>(callEnds - arrival),
                     self->Counts().backlogSkips});
  });
  self = &d;
  auto skipped = [&] {
    const auto& c = d.Counts();
    return c.beforeFirstKey + c.skippedAfterLoss + c.skippedBacklog + c.skippedByStep;
  };
  size_t next = 0;
  for (;;) {
    for (; next < clip.Units() && t0 + next * 40ms <= t; ++next)
      d.Feed(clip.ts.data() + clip.unitStarts[next], clip.unitStarts[next + 1] - clip.unitStarts[next],
             false, false, t0 + next * 40ms);
    if (d.Waiting() > 0) {
      const uint64_t before = skipped();
      callEnds = t + cost;
      d.DecodeNext(t, bound, DecodeStep::kFull, false);
      if (skipped() == before) t += cost;  // the unit went to the decoder
    } else if (next < clip.Units()) {
      t = t0 + next * 40ms;
    } else {
      break;
    }
  }
  if (counts) *counts = d.Counts();
  return shown;
}

TEST(LiveDelay, AStreamFedFasterThanItDecodesStaysWithinTheBoundAndSkipsToKeyFrames) {
  ASSERT_GE(NoisyClip().Units(), 99u);
  // Each unit takes 100 ms to decode while a new one arrives every 40 ms.
  tkl::StreamDecoderCounts counts;
  const auto shown = RunTimeline(tkl::StreamSession::kDelayBound, 100ms, &counts);
  ASSERT_FALSE(shown.empty());
  std::chrono::milliseconds largest{0};
  for (const auto& p : shown) largest = std::max(largest, p.delay);
  // The bound, and the decodings of the units a picture is held back for (B-frames).
  EXPECT_LE(largest, tkl::StreamSession::kDelayBound + 3 * 100ms);
  EXPECT_LT(largest, 500ms);

  EXPECT_GE(counts.backlogSkips, 3u) << "one a group of pictures at least";
  EXPECT_GT(counts.skippedBacklog, 50u);
  for (size_t i = 1; i < shown.size(); ++i) {
    if (shown[i].skipsBefore != shown[i - 1].skipsBefore) {
      EXPECT_TRUE(shown[i].key) << "the first picture after a skip is a key frame, pts "
                                << shown[i].pts;
    }
  }
  // Every group of pictures (one a second) still shows pictures.
  std::set<int64_t> seconds;
  for (const auto& p : shown) seconds.insert((p.pts - shown.front().pts) / 90000);
  EXPECT_EQ(seconds.size(), static_cast<size_t>(NoisyClip().seconds));
  // Every unit is accounted for: shown, skipped for a reason, or lost in the decoder; at the
  // end the decoder may still hold two for reordering.
  EXPECT_EQ(counts.decoded, shown.size());
  const uint64_t settled = counts.decoded + counts.beforeFirstKey + counts.skippedAfterLoss +
                           counts.skippedBacklog + counts.skippedByStep + counts.decoderDropped;
  EXPECT_LE(settled, counts.units);
  EXPECT_GE(settled + 2, counts.units);

  // The same decoder without the bound falls further and further behind.
  const auto unbounded = RunTimeline(std::chrono::hours(1), 100ms);
  std::chrono::milliseconds worst{0};
  for (const auto& p : unbounded) worst = std::max(worst, p.delay);
  EXPECT_GT(worst, 4s);
}

TEST(LiveDelay, ADecoderThatKeepsUpShowsEveryPicture) {
  tkl::StreamDecoderCounts counts;
  const auto shown = RunTimeline(tkl::StreamSession::kDelayBound, 10ms, &counts);
  EXPECT_EQ(counts.backlogSkips, 0u);
  // All but the last unit (it is complete only when a next one begins) and the two the
  // decoder still holds for reordering.
  EXPECT_EQ(shown.size() + 3, NoisyClip().Units());
  // A reference frame is shown after the B-frames sent behind it, and the decoder holds
  // pictures back for that: up to five periods.
  for (const auto& p : shown) EXPECT_LE(p.delay, 10ms + 5 * 40ms);
}

// A key frame may take a third of a second to arrive. The pictures the decoder holds back for
// reordering (a reference frame is shown after the B-frames sent behind it) come out as soon
// as the key frame's first packets show it is an IDR picture, not when all of it has come.
TEST(LiveDelay, PicturesHeldForReorderingComeOutWhenAKeyFrameBeginsToArrive) {
  for (const auto codec : {common::VideoCodec::kH264, common::VideoCodec::kH265}) {
    const Clip& clip = NoisyClip(codec);
    tkl::AudioOutput audio("null");
    size_t shown = 0;
    tkl::StreamDecoder d(codec, audio, [&](AVFrame*, int64_t, LiveTime) { ++shown; });
    const LiveTime now{};
    // The first group of pictures, then the first 20 packets of the next key frame (x265 puts
    // 2.3 kB of its settings before each key frame's first slice).
    const size_t part = clip.unitStarts[25] + 20 * 188;
    // Only the key frame's first packet: it cannot be told yet, and the decoder says it wants
    // the next bytes (the live session wakes its thread for them, not only for unit starts).
    const size_t first = clip.unitStarts[25] + 188;
    d.Feed(clip.ts.data(), first, false, false, now);
    while (d.DecodeNext(now, std::chrono::hours(1), DecodeStep::kFull, false)) {
    }
    if (codec == common::VideoCodec::kH265) {
      EXPECT_TRUE(d.WatchingArrivingUnit());
    }
    d.Feed(clip.ts.data() + first, part - first, false, false, now);
    EXPECT_FALSE(d.WatchingArrivingUnit());
    while (d.DecodeNext(now, std::chrono::hours(1), DecodeStep::kFull, false)) {
    }
    EXPECT_EQ(shown, 25u) << "the whole first group, codec " << static_cast<int>(codec);
    // The rest decodes as before.
    d.Feed(clip.ts.data() + part, clip.ts.size() - part, false, false, now);
    while (d.DecodeNext(now, std::chrono::hours(1), DecodeStep::kFull, false)) {
    }
    EXPECT_EQ(d.Counts().decoderDropped + d.Counts().skippedAfterLoss, 0u);
    EXPECT_GE(shown + 3, clip.Units() - 1);
  }
}

// The clip decoded at one step, as fast as possible, into pictures: their count and
// checksums of the luma planes.
struct StepRun {
  std::vector<uint64_t> sums;
  size_t keys = 0;
  tkl::StreamDecoderCounts counts;
};

StepRun DecodeAtStep(common::VideoCodec codec, DecodeStep step, bool smallPane) {
  const Clip& clip = NoisyClip(codec);
  tkl::AudioOutput audio("null");
  StepRun run;
  tkl::StreamDecoder d(codec, audio, [&](AVFrame* f, int64_t, LiveTime) {
    uint64_t h = 1469598103934665603ull;
    for (int y = 0; y < f->height; ++y)
      for (int x = 0; x < f->width; ++x) h = (h ^ f->data[0][y * f->linesize[0] + x]) * 1099511628211ull;
    run.sums.push_back(h);
    if (f->key_frame) ++run.keys;
  });
  const LiveTime now{};
  d.Feed(clip.ts.data(), clip.ts.size(), false, false, now);
  while (d.DecodeNext(now, std::chrono::hours(1), step, smallPane)) {
  }
  run.counts = d.Counts();
  return run;
}

class LiveSteps : public ::testing::TestWithParam<common::VideoCodec> {};

TEST_P(LiveSteps, EachStepDecodesLessAndCountsWhatItLeavesOut) {
  const common::VideoCodec codec = GetParam();
  const StepRun full = DecodeAtStep(codec, DecodeStep::kFull, false);
  const size_t units = NoisyClip(codec).Units() - 1;  // the last is never complete
  ASSERT_EQ(full.counts.units, units);
  EXPECT_EQ(full.counts.decoderDropped, 0u);
  EXPECT_LT(full.sums.size(), units);
  EXPECT_GE(full.sums.size() + 3, units) << "a few held for reordering";

  // A small pane leaves out the loop filter on the pictures nothing refers to at every step:
  // those differ, the references (key frames, P-frames) do not. At the step "no loop filter"
  // it goes on all pictures, and the change carries over to the ones that follow. A large
  // pane keeps the filter.
  auto same = [&](const StepRun& a) {
    size_t n = 0;
    for (size_t i = 0; i < std::min(a.sums.size(), full.sums.size()); ++i) n += a.sums[i] == full.sums[i];
    return n;
  };
  const StepRun fullSmall = DecodeAtStep(codec, DecodeStep::kFull, true);
  const StepRun noFilterSmall = DecodeAtStep(codec, DecodeStep::kNoLoopFilter, true);
  const StepRun noFilterLarge = DecodeAtStep(codec, DecodeStep::kNoLoopFilter, false);
  EXPECT_EQ(fullSmall.sums.size(), full.sums.size());
  EXPECT_EQ(noFilterSmall.sums.size(), full.sums.size());
  EXPECT_LT(same(fullSmall), full.sums.size() * 3 / 4) << "B-frames differ";
  EXPECT_GT(same(fullSmall), full.sums.size() / 5) << "references do not";
  EXPECT_LT(same(noFilterSmall), same(fullSmall));
  EXPECT_EQ(noFilterLarge.sums, full.sums);

  // Reference frames only: the B-frames nobody refers to are skipped by the decoder.
  const StepRun refs = DecodeAtStep(codec, DecodeStep::kReferenceOnly, false);
  EXPECT_LT(refs.sums.size(), full.sums.size() * 2 / 3);
  EXPECT_GT(refs.sums.size(), refs.keys);
  EXPECT_LE(refs.sums.size() + refs.counts.decoderDropped, units);
  EXPECT_GE(refs.sums.size() + refs.counts.decoderDropped + 3, units) << "held for reordering";

  // Key frames only: exactly the key frames, at once (nothing held back), the rest counted.
  const StepRun keys = DecodeAtStep(codec, DecodeStep::kKeyOnly, false);
  const size_t keyFrames = static_cast<size_t>(NoisyClip(codec).seconds);
  EXPECT_EQ(keys.sums.size(), keyFrames);
  EXPECT_EQ(keys.keys, keyFrames);
  EXPECT_EQ(keys.counts.skippedByStep, units - keyFrames);
  EXPECT_EQ(keys.sums.front(), full.sums.front()) << "the same first key frame as full decoding";
}

INSTANTIATE_TEST_SUITE_P(Codecs, LiveSteps,
                         ::testing::Values(common::VideoCodec::kH264, common::VideoCodec::kH265),
                         [](const auto& info) {
                           return info.param == common::VideoCodec::kH265 ? "H265" : "H264";
                         });

// Governor: a timeline of reports from 16 panes, one a second.
struct Load {
  double busy;  // share of the period
  uint32_t skips = 0;
  uint32_t shown = 25, keys = 1;
};

int Feed(tkl::LiveGovernor& g, LiveTime& t, const Load& load, int seconds) {
  int p = 0;
  for (int s = 0; s < seconds; ++s) {
    t += 1s;
    for (int pane = 0; pane < 16; ++pane) {
      tkl::LiveReport r;
      r.period = 1s;
      r.busy = std::chrono::duration_cast<std::chrono::nanoseconds>(1s * load.busy);
      r.backlogSkips = pane == 0 ? load.skips : 0;
      r.shown = load.shown;
      r.keyFrames = load.keys;
      p = g.Report(r, t);
    }
  }
  return p;
}

TEST(LiveGovernor, StepsUpUnderOverloadAndDownOneStepAtATimeWhenItPasses) {
  // Each second's decision weighs the reports of the second before. After a step up the
  // governor waits two periods (the streams learn the pressure with their next report), after
  // a step down three.
  tkl::LiveGovernor g;
  LiveTime t{};
  EXPECT_EQ(Feed(g, t, {0.5}, 5), 0) << "busy half the time: no overload";
  EXPECT_EQ(Feed(g, t, {0.5, 1}, 2), 1) << "a backlog skip is an overload";
  EXPECT_EQ(Feed(g, t, {0.95}, 2), 2) << "so is being busy 95 % of the time";
  // At "reference frames only", a decoder that falls behind still shows many pictures: that
  // is better than key frames only, so the pressure stays.
  EXPECT_EQ(Feed(g, t, {0.95, 2, 12, 1}, 4), 2);
  // Only about a picture per key frame: on to key frames only.
  EXPECT_EQ(Feed(g, t, {0.95, 2, 1, 1}, 2), 3);
  // Light load, but the step below is foreseen to cost 5.5 times as much: it stays.
  EXPECT_EQ(Feed(g, t, {0.2}, 6), 3);
  // Down one step after three calm periods, and after each hold three more.
  const uint64_t downs = g.StepsDown();
  EXPECT_EQ(Feed(g, t, {0.05}, 4), 2);
  EXPECT_EQ(Feed(g, t, {0.05}, 6), 1);
  EXPECT_EQ(Feed(g, t, {0.05}, 6), 0);
  EXPECT_EQ(g.StepsDown(), downs + 3);
  // A relapse soon after a step down doubles the calm needed for the next one.
  EXPECT_EQ(Feed(g, t, {0.9}, 2), 1);
  EXPECT_EQ(Feed(g, t, {0.05}, 6), 1) << "three calm periods are not enough now";
  EXPECT_EQ(Feed(g, t, {0.05}, 1), 0);
}

// The pictures a key frame that hold the pressure at "reference frames only" are those of
// the ordinary panes that fall behind: a full-screen pane that cannot keep up, beside wall
// panes that do, takes the wall on to key frames only.
TEST(LiveGovernor, OnlyOrdinaryPanesThatFallBehindHoldReferenceFramesOnly) {
  tkl::LiveGovernor g;
  LiveTime t{};
  ASSERT_EQ(Feed(g, t, {0.95}, 4), 2);
  int p = 2;
  for (int s = 0; s < 4 && p == 2; ++s) {
    t += 1s;
    for (int pane = 0; pane < 17; ++pane) {
      tkl::LiveReport r;
      r.period = 1s;
      r.busy = std::chrono::duration_cast<std::chrono::nanoseconds>(1s * 0.95);
      r.priority = pane == 16;
      r.backlogSkips = r.priority ? 1 : 0;
      r.shown = r.priority ? 2 : 25;
      r.keyFrames = 1;
      p = g.Report(r, t);
    }
  }
  EXPECT_EQ(p, 3);
}

TEST(LiveGovernor, PanesFollowThePressureByRole) {
  struct Case {
    int pressure;
    bool priority, visible;
    DecodeStep step;
  };
  const Case cases[] = {
      {0, false, true, DecodeStep::kFull},          {1, false, true, DecodeStep::kNoLoopFilter},
      {2, false, true, DecodeStep::kReferenceOnly}, {3, false, true, DecodeStep::kKeyOnly},
      {6, false, true, DecodeStep::kKeyOnly},       {3, true, true, DecodeStep::kFull},
      {4, true, true, DecodeStep::kNoLoopFilter},   {6, true, true, DecodeStep::kKeyOnly},
      {0, false, false, DecodeStep::kKeyOnly},      {0, true, false, DecodeStep::kKeyOnly},
  };
  for (const Case& c : cases)
    EXPECT_EQ(tkl::PaneStep(c.pressure, c.priority, c.visible), c.step)
        << c.pressure << " " << c.priority << " " << c.visible;
}

// A session whose decode thread reads a clock 300 ms ahead of the one that stamps arrivals:
// every unit has waited past the bound when it is taken, so only key frames are shown.
TEST(LiveSession, LateDataIsSkippedToKeyFramesAndCounted) {
  const Clip& clip = NoisyClip();
  common::StreamInfo info;
  info.width = 320;
  info.height = 240;
  platform::HeadlessWindow w(160, 120);
  tkl::VideoOutput video;
  video.SetWindow(&w);
  tkl::AudioOutput audio("null");
  tkl::LiveGovernor governor;
  const LiveTime t0 = LiveTime{} + 1h;
  const std::thread::id feeder = std::this_thread::get_id();
  tkl::StreamOptions options;
  options.clock = [=] { return std::this_thread::get_id() == feeder ? t0 : t0 + 300ms; };
  options.governor = &governor;
  {
    tkl::StreamSession s(info, video, audio, options);
    s.SetPlaying(true);
    for (size_t at = 0; at < clip.ts.size(); at += 1316)
      ASSERT_TRUE(s.Write(clip.ts.data() + at, std::min<size_t>(1316, clip.ts.size() - at)));
    tkl::StreamStats st;
    for (int i = 0; i < 2000; ++i) {
      st = s.Stats();
      if (st.units.units == clip.Units() - 1 &&
          st.framesShown + st.Dropped() + st.units.beforeFirstKey >= st.units.units)
        break;
      std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(st.units.units, clip.Units() - 1);
    EXPECT_GE(st.framesShown, 1u);
    EXPECT_LE(st.framesShown, 4u) << "key frames only";
    EXPECT_GT(st.units.backlogSkips, 0u);
    EXPECT_EQ(st.framesShown + st.Dropped() + st.units.beforeFirstKey, st.units.units);
    EXPECT_GE(st.delayMs, 300);
    EXPECT_EQ(st.maxDelayMs, st.delayMs);
    EXPECT_GT(st.picturesPerSecond, 0.0);
  }
  EXPECT_GE(w.FrameCount(), 1u);
}

}  // namespace

namespace {

// Under pressure 3 the ordinary panes decode key frames only; the selected and full-screen
// panes keep full quality; a pane that is not shown decodes key frames only whatever its role.
TEST(LiveSession, TheStepFollowsThePressureAndTheWindowsRole) {
  tkl::LiveGovernor governor;
  LiveTime t{};
  Feed(governor, t, {0.5, 1}, 2);
  Feed(governor, t, {0.95, 1}, 2);
  Feed(governor, t, {0.95, 1, 1, 1}, 2);
  ASSERT_EQ(governor.Pressure(), 3);

  struct Pane {
    int width, height;
    tkl::ViewRole role;
    DecodeStep step;
  };
  const Pane panes[] = {
      {160, 120, tkl::ViewRole::kNormal, DecodeStep::kKeyOnly},
      {160, 120, tkl::ViewRole::kSelected, DecodeStep::kFull},
      {640, 480, tkl::ViewRole::kFullScreen, DecodeStep::kFull},
      {0, 0, tkl::ViewRole::kSelected, DecodeStep::kKeyOnly},
  };
  common::StreamInfo info;
  for (const Pane& pane : panes) {
    platform::HeadlessWindow w(pane.width, pane.height);
    tkl::SetViewRole(&w, pane.role);
    tkl::VideoOutput video;
    video.SetWindow(&w);
    tkl::AudioOutput audio("null");
    tkl::StreamOptions options;
    options.clock = [t] { return t; };
    options.governor = &governor;
    tkl::StreamSession s(info, video, audio, options);
    tkl::StreamStats st;
    for (int i = 0; i < 2000 && (st = s.Stats()).pressure != 3; ++i)
      std::this_thread::sleep_for(1ms);
    EXPECT_EQ(st.pressure, 3);
    EXPECT_EQ(st.step, pane.step) << pane.width << "x" << pane.height << " role "
                                  << static_cast<int>(pane.role);
    tkl::SetViewRole(&w, tkl::ViewRole::kNormal);
  }
}

}  // namespace
