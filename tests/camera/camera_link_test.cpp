// A camera window's link with the real media library: the pane gets moving pictures, the
// recorder records, and when the camera goes away and comes back the window reconnects by
// itself and the recording goes on in a new file; both files play. The pad says once that
// it does nothing; a disconnect ends the window within a second whatever it waits for.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "control/settings/ex_settings.h"
#include "platform/clock.h"
#include "platform/headless_window.h"
#include "tests/camera/camera_sim_process.h"
#include "tests/link/link_fixture.h"
#include "tests/support/run_command.h"
#include "tkl_player/TKL_Player.h"

namespace {

using namespace std::chrono_literals;
using camera_test::CameraSimProcess;

class CameraLinkTest : public link_test::LinkFixture {
 protected:
  void SetUp() override {
    LinkFixture::SetUp();
    link_->VideoWindow = &pane_;
    telvista::SetLiveExSettings(&ex_);
  }
  void TearDown() override {
    LinkFixture::TearDown();
    telvista::SetLiveExSettings(nullptr);
  }
  // The recordings of the fake day, oldest name first.
  std::vector<std::filesystem::path> Recordings() {
    std::vector<std::filesystem::path> files;
    const auto folder = Host("C:\\NexrecFile\\20061213");
    if (std::filesystem::exists(folder))
      for (const auto& e : std::filesystem::directory_iterator(folder)) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
  }
  bool WaitForPictures(uint64_t more, std::chrono::milliseconds timeout = 15s) {
    return pane_.WaitForFrames(pane_.FrameCount() + more, timeout);
  }

  platform::HeadlessWindow pane_{176, 144};
  telvista::ExSettings ex_;
};

// Frames of a recording: as ffprobe counts them (with no decoding error) and as the media
// library's file mode does.
struct PlayedRecording {
  int ffprobeFrames = 0;
  std::string errors;
  uint32_t libraryFrames = 0;
};
PlayedRecording Play(const std::filesystem::path& file) {
  PlayedRecording r;
  const std::string body = file.string() + ".body.ts";
  testing_support::RunCommand("tail -c +1025 '" + file.string() + "' > '" + body + "'");
  r.ffprobeFrames = std::atoi(testing_support::RunCommand(
      "ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames "
      "-of csv=p=0 '" + body + "'").c_str());
  r.errors = testing_support::RunCommand("ffmpeg -v error -i '" + body + "' -f null - 2>&1");
  std::filesystem::remove(body);
  const int32_t player = RODIVODOD_CreatePlayer(5, 0);
  if (RODIVODOD_FileOpen(player, file.c_str()) != 0) r.libraryFrames = RODIVODOD_FileGetTotalFrame(player);
  RODIVODOD_ReleasePlayer(player);
  return r;
}

TEST_F(CameraLinkTest, ShowsRecordsAndComesBackAfterTheCameraRestarts) {
  CameraSimProcess sim;
  ASSERT_TRUE(sim.Start({"--user", "admin", "--password", "secret"})) << sim.Output();
  ex_.cameras[0].url = sim.Url("/h264", "admin:secret");
  const std::string shown = sim.Url("/h264", "admin:***");

  ConnectAndStream();
  ASSERT_TRUE(WaitForPictures(25));
  const auto checksums = pane_.Checksums();
  EXPECT_NE(checksums[checksums.size() - 1], checksums[checksums.size() - 10]);  // moving
  link_->StartRecording();
  ASSERT_TRUE(WaitForPictures(50));

  // Power cut at the camera; the window keeps trying; the camera comes back on its port a
  // minute later (by the clock of the recorder, which names the files).
  sim.Kill();
  ASSERT_TRUE(WaitForLogLine("窗口1 与摄像机的连接中断（摄像机结束了视频），正在重新连接"));
  EXPECT_EQ(link_->Running.load(), 1);
  EXPECT_TRUE(link_->IsRecording());
  platform::AdvanceFakeClock(60s);
  ASSERT_TRUE(sim.Start({"--user", "admin", "--password", "secret"}, sim.Port())) << sim.Output();
  ASSERT_TRUE(link_test::WaitUntil(
      [&] { return CountLines("窗口1 收到" + shown + " 的视频数据：H.264 352x288 25帧/秒，无声音") == 2; },
      40s));
  ASSERT_TRUE(WaitForPictures(50));

  link_->Disconnect();
  const auto t0 = std::chrono::steady_clock::now();
  WaitIdle();
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 1000ms);

  const auto files = Recordings();
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].filename(), "01100000.Mp4");
  EXPECT_EQ(files[1].filename(), "01100100.Mp4");
  for (const auto& f : files) {
    SCOPED_TRACE(f.filename().string());
    std::string head(1024, '\0');
    std::ifstream(f, std::ios::binary).read(head.data(), 1024);
    EXPECT_EQ(head.substr(0, 4), "TVSH");
    const PlayedRecording played = Play(f);
    EXPECT_GE(played.ffprobeFrames, 20);  // 50 pictures less those before the first key frame
    EXPECT_EQ(played.errors, "");
    // ffprobe leaves out a last picture whose data ends the file (its PES has no length).
    EXPECT_NEAR(played.libraryFrames, played.ffprobeFrames, 1);
  }
  const std::vector<std::string> expected = {
      "窗口1 连接" + shown,
      "窗口1 收到" + shown + " 的视频数据：H.264 352x288 25帧/秒，无声音",
      "窗口1 开始录像",
      "窗口1 与摄像机的连接中断（摄像机结束了视频），正在重新连接",
      "窗口1 停止录像",
      "窗口1 开始录像",
      "窗口1 收到" + shown + " 的视频数据：H.264 352x288 25帧/秒，无声音",
      "窗口1 已断开连接",
      "窗口1 停止录像",
  };
  std::vector<std::string> lines;
  for (const auto& l : LogLines())
    if (l.find("摄像机拒绝连接") == std::string::npos) lines.push_back(l);  // while it was off
  EXPECT_EQ(lines, expected);
  for (const auto& l : LogLines()) EXPECT_EQ(l.find("secret"), std::string::npos) << l;
}

TEST_F(CameraLinkTest, PadSaysOnceThatItDoesNothingAndDisconnectEndsAnyWait) {
  CameraSimProcess sim;
  ASSERT_TRUE(sim.Start({"--silent-port", "0"})) << sim.Output();
  ex_.cameras[0].url = sim.Url("/h265aac");
  ConnectAndStream();
  ASSERT_TRUE(WaitForPictures(5));
  link_->SendCommand("0301");
  link_->SendCommand("0302");
  link_->SendCommand("0801");
  EXPECT_EQ(CountLines("窗口1 是网络摄像机，不支持云台和镜头控制"), 1u);
  link_->SetAudio(0);
  link_->SetAudio(1);
  // Full screen draws the camera's player into its own window and back.
  platform::HeadlessWindow fullScreen(352, 288);
  EXPECT_EQ(link_->BindPlayerWindow(&fullScreen), 1);
  EXPECT_TRUE(fullScreen.WaitForFrames(5, 10s));
  EXPECT_EQ(link_->BindPlayerWindow(&pane_), 1);
  EXPECT_TRUE(WaitForPictures(5));
  link_->Disconnect();
  WaitIdle();
  EXPECT_EQ(link_->Player.load(), -1);

  // Waiting for a camera that answers and never sends, and waiting between attempts.
  for (const std::string& url : {"rtsp://127.0.0.1:" + std::to_string(sim.SilentPort()) + "/x",
                                 std::string("rtsp://127.0.0.1:9/x")}) {
    SCOPED_TRACE(url);
    ex_.cameras[0].url = url;
    ASSERT_TRUE(link_->Connect());
    ASSERT_TRUE(link_test::WaitUntil([&] { return link_->Running.load() == 1; }));
    std::this_thread::sleep_for(300ms);
    const auto t0 = std::chrono::steady_clock::now();
    link_->Disconnect();
    WaitIdle();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 1000ms);
  }
}

}  // namespace
