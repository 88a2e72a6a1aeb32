// File mode below the C interface: what opening refuses, what it knows before the index is
// complete, and stepping back through groups of pictures with B-frames (H.264) and open groups
// (H.265), compared picture by picture with what ffmpeg decodes from the same file.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

#include "platform/headless_window.h"
#include "tests/media/media_files.h"
#include "tests/media/shared_media.h"
#include "tests/support/run_command.h"
#include "tkl_player/file_probe.h"
#include "tkl_player/file_session.h"
#include "tkl_player/key_locator.h"
#include "tools/mediasource/remux.h"

namespace {

using namespace std::chrono_literals;
using media_test::Media;
using media_test::ReadFile;
using testing_support::RunCommand;

constexpr auto kWait = 20s;

const std::filesystem::path& Dir() {
  static const std::filesystem::path dir = [] {
    auto d = std::filesystem::temp_directory_path() / ("file_mode_" + std::to_string(::getpid()));
    std::filesystem::create_directories(d);
    return d;
  }();
  return dir;
}

// FNV-1a over the visible bytes of a YUV 4:2:0 picture, plane by plane.
uint64_t PictureChecksum(const uint8_t* const planes[3], const int strides[3], int width,
                         int height) {
  uint64_t h = 1469598103934665603ull;
  for (int p = 0; p < 3; ++p) {
    const int w = p == 0 ? width : width / 2, rows = p == 0 ? height : height / 2;
    for (int y = 0; y < rows; ++y)
      for (int x = 0; x < w; ++x) h = (h ^ planes[p][y * strides[p] + x]) * 1099511628211ull;
  }
  return h;
}

// The pictures ffmpeg decodes from a recording's body, in presentation order.
std::vector<uint64_t> FfmpegPictures(const std::filesystem::path& recording, int width,
                                     int height) {
  const auto bytes = ReadFile(recording);
  const auto body = Dir() / (recording.filename().string() + ".ts");
  const auto raw = Dir() / (recording.filename().string() + ".yuv");
  media_test::WriteFile(body, bytes.data() + 1024, bytes.size() - 1024);
  RunCommand("ffmpeg -v error -y -i '" + body.string() +
             "' -map 0:v -vsync passthrough -f rawvideo -pix_fmt yuv420p '" + raw.string() + "'");
  const auto yuv = ReadFile(raw);
  const size_t size = static_cast<size_t>(width * height * 3 / 2);
  std::vector<uint64_t> sums;
  for (size_t at = 0; at + size <= yuv.size(); at += size) {
    const uint8_t* planes[3] = {&yuv[at], &yuv[at + static_cast<size_t>(width * height)],
                                &yuv[at + static_cast<size_t>(width * height * 5 / 4)]};
    const int strides[3] = {width, width / 2, width / 2};
    sums.push_back(PictureChecksum(planes, strides, width, height));
  }
  std::filesystem::remove(body);
  std::filesystem::remove(raw);
  return sums;
}

// Camera-like content as ffmpeg encodes it, wrapped as a recording without re-encoding:
// H.264 High profile with B-frames, or H.265 with open groups (key frames after the first are
// CRA pictures whose leading pictures refer to the group before).
std::filesystem::path CameraLike(const std::string& codec, double seconds) {
  const auto input = Dir() / ("camera_" + codec + ".mkv");
  const auto output = Dir() / ("camera_" + codec + ".Mp4");
  if (std::filesystem::exists(output)) return output;
  const std::string video =
      codec == "h264" ? "-c:v libx264 -preset veryfast -profile:v high -bf 3 -g 25 -keyint_min 25"
                      : "-c:v libx265 -preset ultrafast -x265-params "
                        "log-level=error:keyint=25:min-keyint=25:open-gop=1:bframes=3:scenecut=0";
  RunCommand("ffmpeg -v error -y -f lavfi -i testsrc2=size=352x288:rate=25 -t " +
             std::to_string(seconds) + " -vf noise=alls=12:allf=t -pix_fmt yuv420p " + video +
             " '" + input.string() + "'");
  std::string error;
  EXPECT_TRUE(mediasource::RemuxToRecording({input, output, 0, false}, &error)) << error;
  return output;
}

// A file session on a headless window that records the checksum of every picture shown.
class Session {
 public:
  explicit Session(const std::filesystem::path& path, tkl::FileSession::Options options = {}) {
    options.onPresent = [this](const AVFrame* f, int64_t pts) {
      const uint8_t* planes[3] = {f->data[0], f->data[1], f->data[2]};
      const int strides[3] = {f->linesize[0], f->linesize[1], f->linesize[2]};
      const uint64_t sum = PictureChecksum(planes, strides, f->width, f->height);
      std::lock_guard lock(mu_);
      shown_.push_back(sum);
      times_.push_back(pts);
      cv_.notify_all();
    };
    video_.SetWindow(&window_);
    session_ = tkl::FileSession::Open(path, 1, video_, audio_, options);
  }
  tkl::FileSession* operator->() { return session_.get(); }
  explicit operator bool() const { return session_ != nullptr; }

  // Runs a command that shows one picture and returns that picture's checksum.
  template <typename Fn>
  uint64_t Shown(Fn&& command) {
    std::unique_lock lock(mu_);
    const size_t before = shown_.size();
    lock.unlock();
    command();
    lock.lock();
    EXPECT_TRUE(cv_.wait_for(lock, kWait, [&] { return shown_.size() > before; }));
    return shown_.empty() ? 0 : shown_.back();
  }
  size_t ShownCount() {
    std::lock_guard lock(mu_);
    return shown_.size();
  }
  // The pictures shown from the `from`-th on: (frame number from 0, checksum).
  std::vector<std::pair<size_t, uint64_t>> ShownSince(size_t from) {
    std::lock_guard lock(mu_);
    std::vector<std::pair<size_t, uint64_t>> out;
    for (size_t i = from; i < shown_.size(); ++i)
      out.emplace_back(static_cast<size_t>(times_[i] / 3600), shown_[i]);
    return out;
  }
  // Waits until the session stopped by itself (the start of the file when playing backwards).
  bool WaitStopped() {
    for (int i = 0; i < 4000 && session_->Playing(); ++i) std::this_thread::sleep_for(5ms);
    return !session_->Playing();
  }

 private:
  platform::HeadlessWindow window_{88, 72};
  tkl::VideoOutput video_;
  tkl::AudioOutput audio_{"null"};
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<uint64_t> shown_;
  std::vector<int64_t> times_;
  std::unique_ptr<tkl::FileSession> session_;
};

TEST(FileModeOpen, ABodyThatDoesNotMatchItsHeaderIsRefused) {
  mediasource::SourceConfig c;
  c.gopFrames = 250;  // one key frame, at the start
  const auto h264 = media_test::MakeRecording(Dir(), "one_key.Mp4", c, 2);
  c.codec = common::VideoCodec::kH265;
  const auto h265 = media_test::MakeRecording(Dir(), "one_key_265.Mp4", c, 2);

  const auto variant = [](const std::filesystem::path& from, const std::string& name, uint8_t codec,
                          size_t cutFrom) {
    auto bytes = ReadFile(from);
    bytes[8] = codec;
    if (cutFrom != 0) bytes.erase(bytes.begin() + 1024, bytes.begin() + static_cast<long>(cutFrom));
    const auto path = Dir() / name;
    media_test::WriteFile(path, bytes.data(), bytes.size());
    return path;
  };
  // Where the second picture begins: everything before it is the only key frame.
  const auto probe = tkl::ProbeRecording(h264);
  ASSERT_TRUE(probe);
  ASSERT_GE(probe->units.size(), 2u);
  const size_t secondPicture = probe->units[1].pos;

  const struct {
    const char* name;
    std::filesystem::path path;
    bool opens;
  } cases[] = {
      {"H.264 as it is", h264, true},
      {"H.265 as it is", h265, true},
      {"H.265 body under an H.264 header", variant(h265, "265_as_264.Mp4", 1, 0), false},
      {"H.264 body under an H.265 header", variant(h264, "264_as_265.Mp4", 2, 0), false},
      {"no key frame: the stream begins after it", variant(h264, "no_key.Mp4", 1, secondPicture),
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(tkl::ProbeRecording(c.path).has_value(), c.opens);
    platform::HeadlessWindow w(88, 72);
    tkl::VideoOutput video;
    tkl::AudioOutput audio("null");
    EXPECT_EQ(tkl::FileSession::Open(c.path, 1, video, audio) != nullptr, c.opens);
  }
}

TEST(FileModeOpen, TheFirstPictureComesBeforeTheIndexIsComplete) {
  const media_test::ProbedVideo probe = media_test::Probe(Media().video);
  ASSERT_EQ(probe.keyPositions.size(), 4u);
  tkl::FileSession::Options options;
  options.probe.headBytes = 16 * 1024;  // the opening scan stops early
  options.holdIndexer = true;           // and the background scan waits
  Session s(Media().video, options);
  ASSERT_TRUE(s);
  s.Shown([&] { s->Play(); });
  EXPECT_FALSE(s->Index().Complete()) << "a picture is shown while the index is incomplete";
  s->Pause();
  // Until the index is complete: the length from the file's end, the frame count from the
  // frame rate, key frames found in the file itself.
  EXPECT_EQ(s->TotalMs(), 4000u);
  EXPECT_EQ(s->TotalFrames(), 100u);
  s.Shown([&] { s->Seek(3000); });
  EXPECT_EQ(s->PlayedFrame(), 76u);
  EXPECT_EQ(s->KeyFramePos(), probe.keyPositions[3] + 1024);
  EXPECT_EQ(s->NextKeyFramePos(), std::filesystem::file_size(Media().video));
  s.Shown([&] { s->Seek(1500); });
  EXPECT_EQ(s->KeyFramePos(), probe.keyPositions[1] + 1024);
  EXPECT_EQ(s->NextKeyFramePos(), probe.keyPositions[2] + 1024);
  EXPECT_FALSE(s->Index().Complete());

  s->ReleaseIndexer();
  for (int i = 0; i < 2000 && !s->Index().Complete(); ++i) std::this_thread::sleep_for(5ms);
  ASSERT_TRUE(s->Index().Complete());
  EXPECT_EQ(s->TotalFrames(), 100u);
  EXPECT_EQ(s->TotalMs(), 4000u);
  EXPECT_EQ(s->PlayedFrame(), 38u);
}

// The background index runs at the lowest priority: on a machine whose processors are busy it
// may wait long for its turn, and closing the file must not wait for it (it waited up to 0.6 s
// with two programs busy per core).
TEST(FileModeOpen, ClosingDoesNotWaitForTheIndexToGetTheProcessor) {
  // A large body to index: the short recording's packets many times over.
  const auto bytes = ReadFile(Media().video);
  std::vector<uint8_t> big(bytes.begin(), bytes.end());
  while (big.size() < (48u << 20)) big.insert(big.end(), bytes.begin() + 1024, bytes.end());
  const auto path = Dir() / "large_index.Mp4";
  media_test::WriteFile(path, big.data(), big.size());

  tkl::VideoOutput video;
  tkl::AudioOutput audio("null");
  tkl::FileSession::Options options;
  options.probe.headBytes = 16 * 1024;
  options.holdIndexer = true;
  auto session = tkl::FileSession::Open(path, 1, video, audio, options);
  ASSERT_TRUE(session);

  std::atomic<bool> spin{true};
  std::vector<std::thread> busy;
  for (unsigned i = 0; i < 2 * std::max(1u, std::thread::hardware_concurrency()); ++i)
    busy.emplace_back([&] {
      while (spin.load(std::memory_order_relaxed)) {
      }
    });
  std::this_thread::sleep_for(20ms);  // the busy threads hold the processors
  session->ReleaseIndexer();
  const auto t0 = std::chrono::steady_clock::now();
  session.reset();
  const auto took = std::chrono::steady_clock::now() - t0;
  spin.store(false);
  for (auto& t : busy) t.join();
  EXPECT_LT(took, 50ms) << "closing waited for the indexer";
  std::filesystem::remove(path);
}

TEST(KeyLocator, FindsTheKeyFramesOfAPartNotIndexedByLookingIntoTheFile) {
  const media_test::ProbedVideo probe = media_test::Probe(Media().video);
  ASSERT_EQ(probe.keyPositions.size(), 4u);
  tkl::ProbeLimits limits;
  limits.headBytes = 16 * 1024;
  auto opened = tkl::ProbeRecording(Media().video, limits);
  ASSERT_TRUE(opened);
  ASSERT_FALSE(opened->scannedAll);
  tkl::FileIndex index(opened->origin);
  index.Add(opened->units);
  // Looks of 4 KiB and a whole scan only below 12 KiB: the interpolation does the work.
  const tkl::KeyLocator locator(*opened->file, index, opened->videoPid, 4096, 12288);
  const uint64_t size = std::filesystem::file_size(Media().video);
  for (int frame : {0, 24, 25, 49, 50, 60, 74, 75, 99}) {
    SCOPED_TRACE(frame);
    const int64_t pts = int64_t{frame} * 3600;
    const size_t group = static_cast<size_t>(frame / 25);
    EXPECT_EQ(locator.AtOrBefore(pts).pos, probe.keyPositions[group] + 1024);
    EXPECT_EQ(locator.AtOrBefore(pts).pts, int64_t(group) * 90000);
    EXPECT_EQ(locator.After(pts, probe.keyPositions[group] + 1024).pos,
              group + 1 < 4 ? probe.keyPositions[group + 1] + 1024 : size);
  }
}

class SteppingBack : public ::testing::TestWithParam<std::string> {};

TEST_P(SteppingBack, ThroughTwoGroupsShowsFfmpegsPicturesAndDecodesEachOnce) {
  const auto file = CameraLike(GetParam(), 3);
  const std::vector<uint64_t> reference = FfmpegPictures(file, 352, 288);
  ASSERT_EQ(reference.size(), 75u);
  Session s(file);
  ASSERT_TRUE(s);
  ASSERT_EQ(s->TotalFrames(), 75u);
  // The last picture of the second group, then back to the first picture of the file.
  EXPECT_EQ(s.Shown([&] { s->Seek(49 * 40); }), reference[49]);
  const uint64_t before = s->GetStats().framesDecoded;
  for (int i = 48; i >= 0; --i) {
    ASSERT_EQ(s.Shown([&] { s->Step(false); }), reference[static_cast<size_t>(i)]) << i;
    ASSERT_EQ(s->PlayedFrame(), static_cast<uint32_t>(i + 1));
  }
  const uint64_t decoded = s->GetStats().framesDecoded - before;
  // Each group once (and the few pictures that end a run); decoding the group again for
  // every step would be about 600.
  EXPECT_LE(decoded, 2u * 25u + 8u);
  EXPECT_GE(decoded, 49u);
  // Forwards again over the key frame, from the pictures kept.
  for (size_t i = 1; i <= 30; ++i) ASSERT_EQ(s.Shown([&] { s->Step(true); }), reference[i]) << i;
  EXPECT_LE(s->GetStats().framesDecoded - before, decoded + 8u);
}

// Paused, the session decodes the group below the picture on screen while nothing else is
// asked: stepping back then decodes nothing, and across a key frame the earlier group follows.
TEST_P(SteppingBack, WhilePausedTheGroupBelowIsReadyBeforeTheStep) {
  const auto file = CameraLike(GetParam(), 3);
  const std::vector<uint64_t> reference = FfmpegPictures(file, 352, 288);
  ASSERT_EQ(reference.size(), 75u);
  Session s(file);
  ASSERT_TRUE(s);
  for (int i = 0; i < 4000 && !s->Index().Complete(); ++i) std::this_thread::sleep_for(5ms);
  ASSERT_TRUE(s->Index().Complete());
  const std::vector<tkl::KeyFrame> keys = s->Index().Keys();
  ASSERT_GE(keys.size(), 3u);
  // The second group: from its key frame to the picture before the third key frame.
  const size_t first = s->Index().FrameNumber(keys[1].pts);
  const size_t last = s->Index().FrameNumber(keys[2].pts) - 1;
  ASSERT_GT(last, first + 10);
  const auto waitKept = [&](size_t pictures) {
    for (int i = 0; i < 4000 && s->GetStats().cachedPictures < pictures; ++i)
      std::this_thread::sleep_for(5ms);
    return s->GetStats().cachedPictures >= pictures;
  };
  EXPECT_EQ(s.Shown([&] { s->Seek(last * 40); }), reference[last]);
  ASSERT_TRUE(waitKept(last - first + 1)) << s->GetStats().cachedPictures;
  const uint64_t before = s->GetStats().framesDecoded;
  for (size_t i = last; i-- > first;)
    ASSERT_EQ(s.Shown([&] { s->Step(false); }), reference[i]) << i;
  EXPECT_EQ(s->GetStats().framesDecoded, before);
  // On the key frame: the first group is decoded next, once.
  ASSERT_TRUE(waitKept(last + 1)) << s->GetStats().cachedPictures;
  for (size_t i = first; i-- > 0;) ASSERT_EQ(s.Shown([&] { s->Step(false); }), reference[i]) << i;
  EXPECT_LE(s->GetStats().framesDecoded - before, first + 2);
  // Playing on from the picture a paused run stopped at: every picture once, in order.
  EXPECT_EQ(s.Shown([&] { s->Seek(10 * 40); }), reference[10]);
  ASSERT_TRUE(waitKept(11));
  const size_t from = s.ShownCount();
  s->SetEveryFrame(true);
  s->Play();
  ASSERT_TRUE(s.WaitStopped()) << "it stops at the end";
  const auto shown = s.ShownSince(from);
  ASSERT_EQ(shown.size(), 64u);
  for (size_t i = 0; i < shown.size(); ++i) {
    EXPECT_EQ(shown[i].first, 11 + i);
    EXPECT_EQ(shown[i].second, reference[11 + i]) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Codecs, SteppingBack, ::testing::Values("h264", "h265"));

TEST(PlayingBackwards, AtOneTimesShowsEveryPictureOfTheGroupsInReverse) {
  const auto file = CameraLike("h264", 3);
  const std::vector<uint64_t> reference = FfmpegPictures(file, 352, 288);
  ASSERT_EQ(reference.size(), 75u);
  Session s(file);
  ASSERT_TRUE(s);
  ASSERT_EQ(s.Shown([&] { s->Seek(60 * 40); }), reference[60]);
  const size_t from = s.ShownCount();
  s->SetEveryFrame(true);  // no catching up, even on a slow machine
  s->SetBackward(true);
  s->Play();
  ASSERT_TRUE(s.WaitStopped()) << "it stops on the first picture";
  const auto shown = s.ShownSince(from);
  ASSERT_EQ(shown.size(), 60u);
  for (size_t i = 0; i < shown.size(); ++i) {
    ASSERT_EQ(shown[i].first, 59 - i);
    ASSERT_EQ(shown[i].second, reference[59 - i]) << i;
  }
  EXPECT_EQ(s->PlayedFrame(), 1u);
  EXPECT_EQ(s->PlayedMs(), 0u);
  EXPECT_LE(s->GetStats().cachedBytes, tkl::FileSession::kCacheBytes);
}

TEST(PlayingBackwards, AboveOneTimesAndScanningForwardsShowKeyFramesInOrder) {
  mediasource::SourceConfig c;  // a key frame every second
  const auto file = media_test::MakeRecording(Dir(), "scan.Mp4", c, 12);
  const std::vector<uint64_t> reference = FfmpegPictures(file, 352, 288);
  ASSERT_EQ(reference.size(), 300u);
  Session s(file);
  ASSERT_TRUE(s);
  const auto checkKeys = [&](const std::vector<std::pair<size_t, uint64_t>>& shown, bool forward) {
    ASSERT_GE(shown.size(), 3u);
    for (size_t i = 0; i < shown.size(); ++i) {
      EXPECT_EQ(shown[i].first % 25, 0u) << "a key frame: " << shown[i].first;
      EXPECT_EQ(shown[i].second, reference[shown[i].first]);
      if (i > 0) {
        EXPECT_EQ(shown[i].first > shown[i - 1].first, forward)
            << shown[i - 1].first << " then " << shown[i].first;
        EXPECT_NE(shown[i].first, shown[i - 1].first);
      }
    }
  };
  for (float speed : {16.0f, 64.0f}) {
    SCOPED_TRACE(speed);
    s.Shown([&] { s->Seek(0); });
    size_t from = s.ShownCount();
    s->SetSpeed(speed);
    s->SetBackward(false);
    s->Play();
    for (int i = 0; i < 4000 && !s->AtEnd(); ++i) std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(s->AtEnd());
    checkKeys(s.ShownSince(from), true);
    // Backwards from the end, key frames only above 1x.
    from = s.ShownCount();
    s->SetBackward(true);
    s->Play();
    ASSERT_TRUE(s.WaitStopped());
    checkKeys(s.ShownSince(from), false);
    EXPECT_EQ(s->PlayedFrame(), 1u) << "back to the first key frame";
  }
}

TEST(PlayingBackwards, PositionAndCounterStayTrueAcrossSpeedsAndDirections) {
  const auto file = CameraLike("h264", 3);
  const std::vector<uint64_t> reference = FfmpegPictures(file, 352, 288);
  Session s(file);
  ASSERT_TRUE(s);
  // Every picture shown carries the position and number the session reports for it; after
  // each switch a single step lands next to the picture the position names.
  const auto stepAndCheck = [&](bool forward) {
    const uint32_t before = s->PlayedFrame();
    const uint64_t picture = s.Shown([&] { s->Step(forward); });
    const uint32_t now = s->PlayedFrame();
    EXPECT_EQ(now, forward ? std::min(before + 1, 75u) : std::max(before - 1, 1u));
    EXPECT_EQ(picture, reference[now - 1]);
    EXPECT_EQ(s->PlayedMs(), (now - 1) * 40u);
  };
  s.Shown([&] { s->Seek(2000); });
  EXPECT_EQ(s->PlayedFrame(), 51u);
  struct Phase {
    float speed;
    bool backward;
  };
  const Phase phases[] = {{4.0f, true}, {1.0f, false}, {0.5f, true}, {32.0f, false},
                          {2.0f, true}, {9.0f, false}, {1.0f, true}};
  size_t from = s.ShownCount();
  for (const Phase& p : phases) {
    SCOPED_TRACE(::testing::Message() << p.speed << (p.backward ? " backwards" : " forwards"));
    s->SetSpeed(p.speed);
    s->SetBackward(p.backward);
    if (s->PlayedFrame() <= 2 && p.backward) s.Shown([&] { s->Seek(2000); });
    if (s->PlayedFrame() >= 74 && !p.backward) s.Shown([&] { s->Seek(1000); });
    s->Play();
    const size_t shownBefore = s.ShownCount();
    for (int i = 0; i < 2000 && s.ShownCount() < shownBefore + 3 && s->Playing(); ++i)
      std::this_thread::sleep_for(2ms);
    s->Pause();
    stepAndCheck(!p.backward);
    stepAndCheck(p.backward);
  }
  for (const auto& [frame, sum] : s.ShownSince(from)) ASSERT_EQ(sum, reference[frame]) << frame;
}

}  // namespace

namespace decode_level_test {

using tkl::DecodeLevel;
using T = DecodeLevel::Clock::time_point;

// Pictures at `fps` (wall) for `seconds`, each ready `late` after (or, negative, before) its
// time.
void Feed(DecodeLevel& level, T& now, double seconds, int fps, std::chrono::milliseconds late) {
  const auto step = std::chrono::microseconds(1000000 / fps);
  for (int i = 0; i < static_cast<int>(seconds * fps); ++i) {
    now += step;
    level.Picture(now - late, now);
  }
}

TEST(DecodeLevel, FallingBehindSkipsMoreAndTimeToSpareSkipsLessWaitingLongerAfterFailures) {
  DecodeLevel level;
  T now{};
  now += std::chrono::hours(1);
  level.Reset(now);
  Feed(level, now, 2, 25, -20ms);
  EXPECT_EQ(level.Level(), DecodeLevel::kEveryFrame) << "on time";
  Feed(level, now, 0.3, 25, 100ms);
  EXPECT_EQ(level.Level(), DecodeLevel::kEveryFrame) << "a little late is not behind";
  Feed(level, now, 0.1, 25, 400ms);
  EXPECT_EQ(level.Level(), DecodeLevel::kReferenceFrames);
  Feed(level, now, 0.3, 25, 400ms);
  EXPECT_EQ(level.Level(), DecodeLevel::kReferenceFrames) << "a change needs time to show";
  Feed(level, now, 0.3, 25, 400ms);
  EXPECT_EQ(level.Level(), DecodeLevel::kKeyFrames);
  Feed(level, now, 5, 25, 400ms);
  EXPECT_EQ(level.Level(), DecodeLevel::kKeyFrames) << "nothing beyond key frames";
  // Plenty of time to spare (three quarters waiting): a step down after a second of it.
  Feed(level, now, 0.8, 5, -150ms);
  EXPECT_EQ(level.Level(), DecodeLevel::kKeyFrames);
  Feed(level, now, 0.6, 5, -150ms);
  EXPECT_EQ(level.Level(), DecodeLevel::kReferenceFrames);
  // That was too much: behind again at once, so the next try waits twice as long (4 s).
  Feed(level, now, 0.8, 25, 400ms);
  EXPECT_EQ(level.Level(), DecodeLevel::kKeyFrames);
  Feed(level, now, 3.5, 5, -150ms);
  EXPECT_EQ(level.Level(), DecodeLevel::kKeyFrames) << "not yet";
  Feed(level, now, 1, 5, -150ms);
  EXPECT_EQ(level.Level(), DecodeLevel::kReferenceFrames);
  // Busy most of the time but not behind: stays.
  Feed(level, now, 10, 25, -5ms);
  EXPECT_EQ(level.Level(), DecodeLevel::kReferenceFrames);
  level.Reset(now);
  EXPECT_EQ(level.Level(), DecodeLevel::kEveryFrame) << "a new speed starts with every picture";
}

// A synchronized pane's level: thresholds of its own, and lateness must last.
TEST(DecodeLevel, WithPersistenceOnlyLatenessThatLastsSkipsMore) {
  DecodeLevel level(80ms, 2000ms, 300ms);
  T now{};
  now += std::chrono::hours(1);
  level.Reset(now);
  Feed(level, now, 1, 25, -10ms);
  for (int i = 0; i < 3; ++i) {  // late for 200 ms at a time, then in time again
    Feed(level, now, 0.2, 25, 150ms);
    Feed(level, now, 0.04, 25, -10ms);
  }
  EXPECT_EQ(level.Level(), DecodeLevel::kEveryFrame) << "late now and then";
  Feed(level, now, 0.36, 25, 150ms);
  EXPECT_EQ(level.Level(), DecodeLevel::kReferenceFrames) << "late for 300 ms";
  Feed(level, now, 3, 25, 1000ms);
  EXPECT_EQ(level.Level(), DecodeLevel::kReferenceFrames) << "key frames only a group behind";
  Feed(level, now, 0.4, 25, 2500ms);
  EXPECT_EQ(level.Level(), DecodeLevel::kKeyFrames);
}

}  // namespace decode_level_test
