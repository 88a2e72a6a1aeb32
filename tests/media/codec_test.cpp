// H.265 through the whole media path (file and stream mode), and wrapping camera streams as
// recordings without re-encoding them.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "common/stream_header.h"
#include "platform/headless_window.h"
#include "platform/live_clock.h"
#include "tests/media/media_files.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_prefix.h"
#include "tkl_player/TKL_PlayerExt.h"
#include "tools/mediasource/remux.h"

namespace {

using namespace std::chrono_literals;
using media_test::ReadFile;
using testing_support::RunCommand;

// Upper bound for every wait on a window in these tests, long enough for slow machines.
constexpr auto kWait = 20s;

// One scratch directory per process, named by its id, made on the first call and shared by every
// fixture and test here; nothing in this file removes it.
const std::filesystem::path& Dir() {
  static const std::filesystem::path dir = [] {
    auto d = std::filesystem::temp_directory_path() /
             ("codec_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(d);
    return d;
  }();
  return dir;
}

// 3 s of CIF H.265, a key frame every 25 frames.
const std::filesystem::path& Hevc() {
  // Built on the first call and reused by every test; at 25 pictures a second, 3 s gives the 75
  // pictures and 3 key frames (pictures 0, 25 and 50) the first test asserts.
  static const std::filesystem::path path = [] {
    mediasource::SourceConfig c;
    c.codec = common::VideoCodec::kH265;
    return media_test::MakeRecording(Dir(), "hevc.Mp4", c, 3);
  }();
  return path;
}

// Every picture of a file, played through at 9x (every picture shown) on a small window.
std::vector<uint64_t> PlayThrough(const std::filesystem::path& file) {
  // Returns the window's checksum list, which stays valid after the player is released; every
  // later comparison indexes it by picture number.
  platform::HeadlessWindow w(176, 144);
  const int32_t h = RODIVODOD_CreatePlayer(5, 0);
  RODIVODOD_SetVideoWindow(h, &w, 0);
  EXPECT_EQ(RODIVODOD_FileOpen(h, file.c_str()), 1);
  // The end notice is posted to the window, so WaitForMessage returns once the file has played
  // out, or fails after kWait.
  RODIVODOD_FileSetEndNotify(h, &w, TKL_WM_FILE_END, 0);
  RODIVODOD_SetPlaySpeed(h, 9.0f);
  TKL_FileSetEveryFrame(h, 1);
  RODIVODOD_Play(h);
  EXPECT_TRUE(w.WaitForMessage(kWait));
  RODIVODOD_ReleasePlayer(h);
  return w.Checksums();
}

// Skips the 1024-byte recording header so ffprobe reads the body as a plain transport stream, and
// returns one output line per requested entry.
std::string ProbeField(const std::filesystem::path& recording, const std::string& stream,
                       const std::string& entries) {
  const auto bytes = ReadFile(recording);
  const auto body = recording.string() + ".probe.ts";
  media_test::WriteFile(body, bytes.data() + 1024, bytes.size() - 1024);
  const std::string out = RunCommand("ffprobe -v error -select_streams " + stream +
                                     " -show_entries stream=" + entries +
                                     " -of default=nw=1:nk=1 '" + body + "'");
  std::filesystem::remove(body);
  // ffprobe prints the stream inside its program too: keep the first copy.
  const size_t lines = 1 + std::count(entries.begin(), entries.end(), ',');
  // Each pass moves `end` just past the next newline: for "profile,has_b_frames" two passes keep
  // "High\n2\n"; with fewer lines `end` becomes npos and substr keeps everything.
  size_t end = 0;
  for (size_t i = 0; i < lines && end != std::string::npos; ++i) {
    end = out.find('\n', end);
    if (end != std::string::npos) ++end;
  }
  return out.substr(0, end);
}

// A header that fails to parse fails the test with the parser's reason, and a default StreamInfo
// is returned so the caller's checks still run.
common::StreamInfo HeaderOf(const std::filesystem::path& recording) {
  const auto bytes = ReadFile(recording);
  std::string why;
  auto info = common::ParseStreamHeader(bytes.data(), bytes.size(), &why);
  EXPECT_TRUE(info) << why;
  return info.value_or(common::StreamInfo{});
}

TEST(Hevc, FileModeCountsSeeksStepsAndFindsKeyFramesLikeFfprobe) {
  const media_test::ProbedVideo probe = media_test::Probe(Hevc());
  ASSERT_EQ(probe.frames, 75);
  ASSERT_EQ(probe.keyPositions.size(), 3u);
  const std::vector<uint64_t> all = PlayThrough(Hevc());
  ASSERT_EQ(all.size(), 75u);

  platform::HeadlessWindow window(176, 144);
  const int32_t h = RODIVODOD_CreatePlayer(5, 0);
  ASSERT_EQ(RODIVODOD_SetVideoWindow(h, &window, 0), 1);
  ASSERT_EQ(RODIVODOD_FileOpen(h, Hevc().c_str()), 1);
  EXPECT_EQ(TKL_GetVideoCodec(h), TKL_CODEC_H265);
  EXPECT_EQ(RODIVODOD_FileGetTotalFrame(h), 75u);
  // Counts the pictures before the command, waits for at least one more and returns the newest
  // checksum, so each call checks exactly the picture the command brought up.
  const auto shown = [&](auto&& command) {
    const uint64_t before = window.FrameCount();
    EXPECT_EQ(command(), 1);
    EXPECT_TRUE(window.WaitForFrames(before + 1, kWait));
    return window.Checksums().back();
  };
  // 1000 ms at 40 ms a picture is picture 25, the second key frame.
  EXPECT_EQ(shown([&] { return RODIVODOD_FileSetPlayTime(h, 1000); }), all[25]);
  EXPECT_EQ(shown([&] { return RODIVODOD_FileStepPlay(h, 0); }), all[24])
      << "back over a key frame decodes from the one before";
  EXPECT_EQ(shown([&] { return RODIVODOD_FileStepPlay(h, 1); }), all[25]);
  // 2440 / 40 = 61, inside the third group.
  EXPECT_EQ(shown([&] { return RODIVODOD_FileSetPlayTime(h, 2440); }), all[61]);
  uint32_t at = 0, next = 0;
  ASSERT_EQ(RODIVODOD_GetKeyFramePos(h, &at), 1);
  ASSERT_EQ(RODIVODOD_GetNextKeyFramePos(h, &next), 1);
  // Probe positions count from the start of the body, so the 1024-byte header is added; with no
  // key frame after the third, the next position is the end of the file.
  EXPECT_EQ(at, probe.keyPositions[2] + 1024);
  EXPECT_EQ(next, std::filesystem::file_size(Hevc()));
  RODIVODOD_ReleasePlayer(h);
}

TEST(Hevc, StreamModeInRandomPiecesShowsEveryPictureOfTheFile) {
  const std::vector<uint64_t> all = PlayThrough(Hevc());
  // Live time stands still: the pieces come faster than real time, but none is late.
  struct FrozenLiveClock {
    // The fake clock is set in the constructor and the real clock restored in the destructor, so
    // an ASSERT that returns early still leaves later tests on real time.
    FrozenLiveClock() { platform::SetFakeLiveClock(std::chrono::steady_clock::now()); }
    ~FrozenLiveClock() { platform::UseRealLiveClock(); }
  } frozen;
  const auto bytes = ReadFile(Hevc());
  platform::HeadlessWindow window(176, 144);
  const int32_t h = RODIVODOD_CreatePlayer(5, 0);
  RODIVODOD_SetVideoWindow(h, &window, 0);
  // Only the 1024-byte header goes to StreamOpen; the body follows piece by piece from offset
  // 1024.
  ASSERT_EQ(RODIVODOD_StreamOpen(h, bytes.data(), 1024, 9999), 1);
  EXPECT_EQ(TKL_GetVideoCodec(h), TKL_CODEC_H265);
  RODIVODOD_StreamEnableDataDriven(h, 1);
  RODIVODOD_Play(h);
  std::mt19937 random(7);
  // Pieces of 1 to 3000 bytes; the fixed seed makes the same split on every run, and min trims the
  // last piece to what remains.
  for (size_t at = 1024; at < bytes.size();) {
    const size_t n = std::min<size_t>(bytes.size() - at, 1 + random() % 3000);
    ASSERT_EQ(RODIVODOD_StreamWriteToBuf(h, bytes.data() + at, static_cast<int32_t>(n), 1, 500, 1),
              1);
    at += n;
  }
  // The last picture comes out when the next would begin; every one before it is shown.
  EXPECT_TRUE(window.WaitForFrames(all.size() - 1, kWait));
  RODIVODOD_ReleasePlayer(h);
  const std::vector<uint64_t> shown = window.Checksums();
  // Checked before the loop indexes `shown`, so a short run fails here instead of reading out of
  // range.
  ASSERT_GE(shown.size(), all.size() - 1);
  for (size_t i = 0; i + 1 < all.size(); ++i) ASSERT_EQ(shown[i], all[i]) << i;
}

TEST(Hevc, OldHeadersStillReadAsH264AndAnUnknownCodecIsRefused) {
  common::StreamInfo info;
  // A default StreamInfo carries H.264, so byte 8 shows the codec value older recordings hold.
  auto bytes = common::BuildStreamHeader(info);
  EXPECT_EQ(bytes[8], 1) << "H.264 keeps the value recordings have always carried";
  info.videoCodec = common::VideoCodec::kH265;
  bytes = common::BuildStreamHeader(info);
  EXPECT_EQ(bytes[8], 2);
  EXPECT_EQ(common::ParseStreamHeader(bytes.data(), bytes.size())->videoCodec,
            common::VideoCodec::kH265);
  // 3 is neither value written above, so the parser must refuse the header.
  bytes[8] = 3;
  EXPECT_FALSE(common::ParseStreamHeader(bytes.data(), bytes.size()));
}

// A camera-like source: noisy pictures, High profile with B-frames and CABAC, as ffmpeg makes
// it, with MP3 sound (which recordings cannot carry).
std::filesystem::path CameraLikeInput(const std::string& codec, const std::string& name) {
  // testsrc2 at 25 pictures a second for 2 s gives the 50 pictures the remux test expects, and the
  // sine input supplies the MP3 sound.
  const auto path = Dir() / name;
  const std::string video =
      codec == "h264" ? "-c:v libx264 -preset veryfast -profile:v high -bf 2 -g 25"
                      : "-c:v libx265 -preset ultrafast -x265-params log-level=error:keyint=25";
  RunCommand("ffmpeg -v error -y -f lavfi -i testsrc2=size=352x288:rate=25 -f lavfi "
             "-i sine=frequency=440:sample_rate=44100 -t 2 -vf noise=alls=12:allf=t " +
             video + " -c:a libmp3lame -b:a 64k -pix_fmt yuv420p '" + path.string() + "'");
  // Without ffmpeg the test fails here, but the path is still returned and the remux then reports
  // its own error.
  EXPECT_TRUE(std::filesystem::exists(path)) << "ffmpeg could not make " << path;
  return path;
}

TEST(Remux, KeepsTheCameraStreamAsItIsAndConvertsOtherSoundToAac) {
  const auto input = CameraLikeInput("h264", "camera.mp4");
  const auto output = Dir() / "camera.Mp4";
  std::string error;
  // With 0 in the third field the whole input is kept (50 pictures, below), and true keeps the
  // sound, converted to AAC.
  ASSERT_TRUE(mediasource::RemuxToRecording({input, output, 0, true}, &error)) << error;

  const common::StreamInfo info = HeaderOf(output);
  EXPECT_EQ(info.videoCodec, common::VideoCodec::kH264);
  EXPECT_EQ(info.width, 352u);
  // The rate is a fraction; integer division gives 25 for 25/1.
  EXPECT_EQ(info.frameRateNum / info.frameRateDen, 25u);
  EXPECT_EQ(info.audioCodec, common::AudioCodec::kAac);
  EXPECT_EQ(info.sampleRate, 44100u);
  // High profile and two B-frames survive only if the input stream was copied; an encoder rerun
  // with other settings would change them.
  EXPECT_EQ(ProbeField(output, "v:0", "profile,has_b_frames"), "High\n2\n")
      << "the stream is copied, not encoded again";
  EXPECT_EQ(ProbeField(output, "a:0", "codec_name"), "aac\n");
  EXPECT_EQ(media_test::Probe(output).frames, 50);

  platform::HeadlessWindow w(176, 144);
  const int32_t h = RODIVODOD_CreatePlayer(5, 0);
  RODIVODOD_SetVideoWindow(h, &w, 0);
  ASSERT_EQ(RODIVODOD_FileOpen(h, output.c_str()), 1);
  EXPECT_EQ(RODIVODOD_FileGetTotalFrame(h), 50u);
  // The AAC track makes the player report video with sound.
  EXPECT_EQ(RODIVODOD_GetMediaStreamType(h), common::kStreamTypeVideoAudio);
  RODIVODOD_ReleasePlayer(h);
}

TEST(Remux, H265InputGivesAnH265RecordingAndSecondsLimitTheLength) {
  const auto input = CameraLikeInput("h265", "camera265.mkv");
  const auto output = Dir() / "camera265.Mp4";
  std::string error;
  // A limit of 1.0 s and false for sound: at one key frame every 25 pictures, the cut lands at
  // picture 25.
  ASSERT_TRUE(mediasource::RemuxToRecording({input, output, 1.0, false}, &error)) << error;
  const common::StreamInfo info = HeaderOf(output);
  EXPECT_EQ(info.videoCodec, common::VideoCodec::kH265);
  EXPECT_FALSE(info.HasAudio()) << "sound left out on request";
  EXPECT_EQ(media_test::Probe(output).frames, 25) << "stops at the key frame after 1 s";
}

TEST(Remux, RefusesVideoItCannotCopyAndLeavesNoFile) {
  const auto input = Dir() / "mpeg4.avi";
  // MPEG-4 Part 2 video, which the remux must refuse rather than copy.
  RunCommand("ffmpeg -v error -y -f lavfi -i testsrc2=size=176x144:rate=25 -t 1 -c:v mpeg4 '" +
             input.string() + "'");
  ASSERT_TRUE(std::filesystem::exists(input));
  const auto output = Dir() / "mpeg4.Mp4";
  std::string error;
  EXPECT_FALSE(mediasource::RemuxToRecording({input, output, 0, true}, &error));
  EXPECT_NE(error.find("neither H.264 nor H.265"), std::string::npos) << error;
  // A refused remux must leave no partial output behind.
  EXPECT_FALSE(std::filesystem::exists(output));

  const auto existing = Dir() / "keep.Mp4";
  // A one-byte file already at the output path; the remux from a missing input fails and must
  // leave this file in place.
  media_test::WriteFile(existing, reinterpret_cast<const uint8_t*>("x"), 1);
  EXPECT_FALSE(mediasource::RemuxToRecording({Dir() / "missing.mp4", existing, 0, true}, &error));
  EXPECT_TRUE(std::filesystem::exists(existing)) << "a file it did not create stays";
}

}  // namespace
