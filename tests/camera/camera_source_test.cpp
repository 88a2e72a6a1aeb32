// The camera source against a real RTSP server (camera-sim: GStreamer's) on loopback: what
// it receives becomes a stream that decodes, for each kind of camera; and each fault gets
// its log line and ends or retries as it should.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

#include <unistd.h>

#include "control/camera/camera_probe.h"
#include "control/camera/camera_session.h"
#include "control/camera/camera_url.h"
#include "control/settings/settings_store.h"
#include "platform/clock.h"
#include "tests/camera/camera_sim_process.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_prefix.h"

namespace {

using namespace std::chrono_literals;
using namespace telvista::camera;
using camera_test::CameraSimProcess;

TEST(CameraUrl, RedactedForShowingAndPreparedForTheClient) {
  struct Case {
    std::string url, shown;
  };
  const Case shown[] = {
      {"rtsp://admin:12345@10.0.0.5:554/Streaming/101", "rtsp://admin:***@10.0.0.5:554/Streaming/101"},
      {"rtsp://admin@10.0.0.5/x", "rtsp://admin@10.0.0.5/x"},
      {"rtsp://u:p@ss:w@rd@h/x?y=1", "rtsp://u:***@h/x?y=1"},  // the host follows the last '@'
      {"rtsp://h/live?user=a&password=s3cret&ch=1", "rtsp://h/live?user=a&password=***&ch=1"},
      {"rtsp://h/live?PWD=x#frag", "rtsp://h/live?PWD=***#frag"},
      {"admin:secret@h/x", "admin:***@h/x"},  // no scheme: still no password shown
      {"rtsp://h:8554/", "rtsp://h:8554/"},
  };
  for (const auto& c : shown) EXPECT_EQ(RedactCameraUrl(c.url), c.shown) << c.url;

  std::string prepared;
  EXPECT_EQ(PrepareCameraUrl("rtsp://127.0.0.1:8554/大门 1", &prepared), UrlProblem::kNone);
  EXPECT_EQ(prepared, "rtsp://127.0.0.1:8554/%E5%A4%A7%E9%97%A8%201");  // UTF-8, encoded
  EXPECT_EQ(PrepareCameraUrl("RTSP://cam-1.local/x", &prepared), UrlProblem::kNone);
  EXPECT_EQ(PrepareCameraUrl("http://h/x", nullptr), UrlProblem::kNotRtsp);
  EXPECT_EQ(PrepareCameraUrl("rtsp://", nullptr), UrlProblem::kBadHost);
  EXPECT_EQ(PrepareCameraUrl("rtsp://h:99999/x", nullptr), UrlProblem::kBadHost);
  EXPECT_EQ(PrepareCameraUrl("rtsp://大门/x", nullptr), UrlProblem::kBadHost);
  EXPECT_EQ(PrepareCameraUrl("rtsp://h/" + std::string(502, 'a'), nullptr), UrlProblem::kNone);
  EXPECT_EQ(PrepareCameraUrl("rtsp://h/" + std::string(503, 'a'), nullptr), UrlProblem::kTooLong);
  EXPECT_EQ(ReplaceUrlHost("rtsp://u:p@cam:554/x", "10.1.2.3"), "rtsp://u:p@10.1.2.3:554/x");
  EXPECT_EQ(ReplaceUrlHost("rtsp://cam/x", "::1"), "rtsp://[::1]/x");
}

TEST(CameraSession, RetryWaitsGrowToThirtySeconds) {
  SessionOptions o;
  std::vector<long> waits;
  for (int n = 1; n <= 8; ++n) waits.push_back(static_cast<long>(RetryWait(o, n).count()));
  EXPECT_EQ(waits, (std::vector<long>{1000, 2000, 4000, 8000, 16000, 30000, 30000, 30000}));
}

// Collects what a session delivers; stops it after `seconds` of stream or on demand.
class CollectingSink : public CameraSink {
 public:
  bool OnStreamStart(const common::StreamHeaderBytes& header,
                     const StreamDescription& description) override {
    std::lock_guard lock(mu);
    ++starts;
    headers.emplace_back(reinterpret_cast<const char*>(header.data()), header.size());
    descriptions.push_back(description);
    started = std::chrono::steady_clock::now();
    return accept;
  }
  void OnStreamBytes(const uint8_t* data, size_t size, bool keyFrame) override {
    std::lock_guard lock(mu);
    if (body.empty()) firstChunkKey = keyFrame;
    body.append(reinterpret_cast<const char*>(data), size);
    keyChunks += keyFrame ? 1 : 0;
  }
  void OnStreamEnd() override { ++ends; }

  std::mutex mu;
  bool accept = true;
  int starts = 0;
  std::atomic<int> ends{0};
  std::vector<std::string> headers;
  std::vector<StreamDescription> descriptions;
  std::string body;
  bool firstChunkKey = false;
  int keyChunks = 0;
  std::chrono::steady_clock::time_point started{};
};

struct SessionRun {
  Fault result = Fault::kNone;
  std::chrono::milliseconds stopToReturn{0};
};

// Runs a session on a thread until `until` holds (or 20 s), then stops it.
SessionRun RunSession(SessionOptions o, CollectingSink& sink, const std::function<bool()>& until) {
  std::atomic<bool> stop{false};
  o.stop = [&stop] { return stop.load(); };
  SessionRun run;
  std::atomic<bool> done{false};
  std::chrono::steady_clock::time_point stopAt{};
  std::thread t([&] {
    run.result = RunCameraSession(o, sink);
    done = true;
  });
  const auto limit = std::chrono::steady_clock::now() + 20s;
  while (!done && !until() && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(10ms);
  stopAt = std::chrono::steady_clock::now();
  stop = true;
  t.join();
  run.stopToReturn =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - stopAt);
  return run;
}

// What ffprobe and ffmpeg make of a stream body (our header left out).
struct Decoded {
  std::string codec;
  int frames = 0;
  std::string errors;
};
Decoded Decode(const std::string& body) {
  // A name of its own: other test processes share the temporary folder.
  char path[] = "/tmp/camera-stream-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return {};
  close(fd);
  std::ofstream(path, std::ios::binary).write(body.data(), static_cast<std::streamsize>(body.size()));
  Decoded d;
  const std::string probe = testing_support::RunCommand(
      "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
      "stream=codec_name,nb_read_frames -of csv=p=0 -f mpegts '" + std::string(path) + "'");
  char codec[32] = {};
  std::sscanf(probe.c_str(), "%31[^,],%d", codec, &d.frames);
  d.codec = codec;
  d.errors = testing_support::RunCommand("ffmpeg -v error -f mpegts -i '" + std::string(path) + "' -f null - 2>&1");
  std::remove(path);
  return d;
}

class CameraSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    config_ = std::make_unique<telvista::GlobalConfig>();
    telvista::LoadSettings(*config_);
    std::filesystem::create_directories(prefix_.Host(config_->DataFolder));
    telvista::SetLiveSettings(config_.get());
  }
  void TearDown() override { telvista::SetLiveSettings(nullptr); }
  std::string Log() {
    win::SYSTEMTIME now;
    win::GetLocalTime(&now);
    char name[64];
    std::snprintf(name, sizeof name, "\\SysLogs\\%04d%02d%02d.log", now.wYear, now.wMonth, now.wDay);
    return testing_support::ReadBytes(prefix_.Host(config_->DataFolder + std::string(name)));
  }
  testing_support::TempPrefix prefix_;
  std::unique_ptr<telvista::GlobalConfig> config_;
};

// Each kind of camera: a header that says what it is, a body that begins with a key frame
// and decodes without a single error, at about the camera's frame rate.
TEST_F(CameraSourceTest, EachKindOfCameraBecomesADecodableStream) {
  CameraSimProcess sim;
  ASSERT_TRUE(sim.Start({"--user", "admin", "--password", "pa:ss"})) << sim.Output();
  CameraSimProcess open;
  ASSERT_TRUE(open.Start()) << open.Output();
  struct Case {
    std::string name, url, transport, codec;
    common::AudioCodec audio;
    uint32_t headerCodec;
  };
  const Case cases[] = {
      {"h264", open.Url("/h264"), "tcp", "h264", common::AudioCodec::kNone, 1},
      {"h264 udp", open.Url("/h264"), "udp", "h264", common::AudioCodec::kNone, 1},
      {"h264 aac", open.Url("/h264aac"), "tcp", "h264", common::AudioCodec::kAac, 1},
      {"h264 b-frames", open.Url("/h264b"), "tcp", "h264", common::AudioCodec::kNone, 1},
      {"h265", open.Url("/h265"), "tcp", "hevc", common::AudioCodec::kNone, 2},
      {"h265 aac, password", sim.Url("/h265aac", "admin:pa%3Ass"), "tcp", "hevc",
       common::AudioCodec::kAac, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CollectingSink sink;
    SessionOptions o;
    o.url = c.url;
    o.transport = c.transport;
    // Until the third key frame: two whole GOPs (25 frames each) behind it.
    const auto run = RunSession(o, sink, [&] {
      std::lock_guard lock(sink.mu);
      return sink.keyChunks >= 3;
    });
    EXPECT_EQ(run.result, Fault::kStopped);
    ASSERT_EQ(sink.starts, 1);
    auto info = common::ParseStreamHeader(reinterpret_cast<const uint8_t*>(sink.headers[0].data()),
                                          1024);
    EXPECT_EQ(static_cast<uint8_t>(sink.headers[0][8]), c.headerCodec);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->width, 352u);
    EXPECT_EQ(info->height, 288u);
    EXPECT_EQ(info->audioCodec, c.audio);
    EXPECT_EQ(sink.descriptions[0].info.audioCodec, c.audio);
    EXPECT_TRUE(sink.firstChunkKey);
    EXPECT_GE(sink.keyChunks, 3);
    const Decoded d = Decode(sink.body);
    EXPECT_EQ(d.codec, c.codec);
    EXPECT_GE(d.frames, 50);
    EXPECT_EQ(d.errors, "");
  }
  const std::string log = Log();
  EXPECT_NE(log.find("窗口1 收到rtsp://admin:***@127.0.0.1:"), std::string::npos) << log;
  EXPECT_NE(log.find("/h264aac 的视频数据：H.264 352x288 25帧/秒，AAC声音 16000Hz"), std::string::npos);
  EXPECT_EQ(log.find("pa%3Ass"), std::string::npos);  // never the password
  EXPECT_EQ(log.find("pa:ss"), std::string::npos);
}

// Bad input and faults: each its own log line; permanent ones end the session, passing ones
// are retried; and a stop ends it within a second whatever it is waiting for.
TEST_F(CameraSourceTest, FaultsAreLoggedAndEndOrRetry) {
  CameraSimProcess sim;
  ASSERT_TRUE(sim.Start({"--user", "admin", "--password", "right", "--silent-port", "0"}))
      << sim.Output();
  // A port nobody listens on: bind one, note it, close it.
  int closedPort = 0;
  {
    CameraSimProcess gone;
    ASSERT_TRUE(gone.Start());
    closedPort = gone.Port();
  }
  const std::string base = "rtsp://admin:right@127.0.0.1:" + std::to_string(sim.Port());
  struct Case {
    std::string name, url, line;
    Fault fault;  // kStopped: retried until stopped
  };
  const Case cases[] = {
      {"not rtsp", "http://127.0.0.1/x", "窗口1 摄像机地址无效（应为rtsp://地址）：http://127.0.0.1/x",
       Fault::kBadUrl},
      {"600 characters", "rtsp://127.0.0.1/" + std::string(583, 'a'),
       "窗口1 摄像机地址过长（600字节，最多511字节）", Fault::kUrlTooLong},
      {"unknown host", "rtsp://no-such-camera.invalid/x",
       "窗口1 解析IP地址失败：no-such-camera.invalid", Fault::kStopped},
      {"closed port", "rtsp://127.0.0.1:" + std::to_string(closedPort) + "/x",
       "窗口1 摄像机拒绝连接（端口未开放）：rtsp://127.0.0.1:" + std::to_string(closedPort) + "/x",
       Fault::kStopped},
      {"wrong password", "rtsp://admin:wrong@127.0.0.1:" + std::to_string(sim.Port()) + "/h264",
       "窗口1 摄像机拒绝了用户名或密码", Fault::kAuthRefused},
      {"no password", "rtsp://127.0.0.1:" + std::to_string(sim.Port()) + "/h264",
       "窗口1 摄像机拒绝了用户名或密码", Fault::kAuthRefused},
      {"GBK path", base + "/大门", "窗口1 摄像机上没有这个地址的视频：rtsp://admin:***@127.0.0.1:" +
       std::to_string(sim.Port()) + "/大门", Fault::kNotFound},
      {"unsupported codec", base + "/mjpeg", "窗口1 不支持的视频编码：MJPEG（只支持H.264和H.265）",
       Fault::kUnsupportedVideo},
      {"answers, never sends", "rtsp://127.0.0.1:" + std::to_string(sim.SilentPort()) + "/x",
       "窗口1 摄像机有应答但没有发送视频数据", Fault::kStopped},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CollectingSink sink;
    SessionOptions o;
    o.url = c.url;
    o.transport = "tcp";
    o.openTimeout = 2000ms;
    const std::string before = Log();
    const auto run = RunSession(o, sink, [&] { return Log().size() > before.size(); });
    EXPECT_EQ(run.result, c.fault);
    EXPECT_LT(run.stopToReturn, 1000ms);
    EXPECT_EQ(sink.starts, 0);
    const std::string added = Log().substr(before.size());
    EXPECT_NE(added.find(c.line + "\r\n"), std::string::npos) << added;
  }
  // A refused header (the player's answer) ends the session with the library's line.
  CollectingSink refusing;
  refusing.accept = false;
  SessionOptions o;
  o.url = base + "/h264";
  EXPECT_EQ(RunSession(o, refusing, [] { return false; }).result, Fault::kPlayerRefused);
  EXPECT_NE(Log().find("窗口1 接收到的远程视频数据有误"), std::string::npos);
}

TEST(CameraProbe, ReportsWhatItFoundOrWhyNotWithinFiveSeconds) {
  CameraSimProcess sim;
  ASSERT_TRUE(sim.Start({"--silent-port", "0"})) << sim.Output();
  struct Case {
    std::string url;
    bool ok;
    std::string text;
  };
  const Case cases[] = {
      {sim.Url("/h264aac"), true, "H.264 352x288 25帧/秒，AAC声音 16000Hz"},
      {sim.Url("/h265"), true, "H.265 352x288 25帧/秒，无声音"},
      {sim.Url("/mjpeg"), false, "不支持的视频编码：MJPEG（只支持H.264和H.265）"},
      {"rtsp://127.0.0.1:" + std::to_string(sim.SilentPort()) + "/x", false,
       "摄像机有应答但没有发送视频数据"},
  };
  for (const auto& c : cases) {
    const auto t0 = std::chrono::steady_clock::now();
    const ProbeReport r = ProbeCamera(c.url, "tcp");
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 5000ms) << c.url;
    EXPECT_EQ(r.ok, c.ok) << c.url;
    EXPECT_EQ(r.text, c.text) << c.url;
  }
}

}  // namespace
