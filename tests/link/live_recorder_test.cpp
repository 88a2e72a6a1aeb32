// The live recorder of a link streaming dvr-sim's test picture into the real media library:
// file names from the settable clock, contents compared byte for byte with what dvr-sim
// sent, playback of a recording, rollover, and the failures that the link survives.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <thread>

#include "platform/clock.h"
#include "platform/headless_window.h"
#include "tests/link/link_fixture.h"
#include "tests/link/scripted_peer.h"
#include "tests/support/run_command.h"
#include "tkl_player/TKL_PlayerExt.h"

namespace link_test {
namespace {

using testing_support::ReadBytes;

// ffprobe's count of the video frames of a recording (the transport stream after the
// 1024-byte header), -1 when it cannot say.
int ProbeFrames(const std::string& recording, const std::filesystem::path& scratch) {
  testing_support::WriteBytes(scratch, recording.substr(1024));
  std::string command =
      "ffprobe -v error -select_streams v:0 -count_frames -show_entries "
      "stream=nb_read_frames -of default=nw=1:nk=1 '" +
      scratch.string() + "'";
  const std::string out = testing_support::RunCommand(command);
  return out.empty() || !std::isdigit(static_cast<unsigned char>(out[0])) ? -1 : std::stoi(out);
}

class Recorder : public LinkFixture {
 protected:
  void SetUp() override {
    LinkFixture::SetUp();
    link_->VideoWindow = &pane_;
  }
  // dvr-sim's channel 1 streaming the test picture into the link. A picture in the pane
  // means the worker is past the first header, which a file opened earlier would get.
  dvrsim::DvrSim& Stream() {
    auto& sim = StartSim(PictureSim());
    PointAt(sim.ChannelPort(0));
    ConnectAndStream();
    EXPECT_TRUE(WaitForMorePictures(1));
    return sim;
  }
  // The file as the recorder's writer has it once what was queued so far is written.
  std::string File(const std::string& winPath) const {
    EXPECT_TRUE(link_->WaitRecordingWritten(10s));
    return ReadBytes(Host(winPath));
  }
  bool WaitForMorePictures(uint64_t more) {
    return pane_.WaitForFrames(pane_.FrameCount() + more, 10s);
  }

  platform::HeadlessWindow pane_{176, 144};
  bool WaitForFileSize(const std::string& winPath, size_t size) const {
    return WaitUntil([&] { return File(winPath).size() >= size; });
  }
};

TEST_F(Recorder, FileHoldsTheFreshHeaderAndEveryPayloadAfterItAndPlays) {
  const std::string path = "C:\\NexrecFile\\20061213\\01100000.Mp4";
  auto& sim = Stream();
  link_->StartRecording();
  EXPECT_TRUE(link_->IsRecording());
  ASSERT_TRUE(WaitUntil([&] { return sim.ReceivedCount(0, telvista::MsgHeader) == 1; }));
  ASSERT_TRUE(WaitForFileSize(path, 1024 + 30 * 1316));
  // The server ends the connection: the recording stops first, and holds everything the
  // server sent from the requested header to its MsgDisconnect.
  sim.SendDisconnect(0);
  WaitIdle();
  SentStream sent = StreamAfterHeader(sim, 0, 2);
  ASSERT_EQ(sent.header.size(), 1024u);
  ASSERT_GE(sent.datagrams, 30u);
  const std::string file = File(path);
  EXPECT_EQ(file.size(), 1024 + sent.payloads.size());
  EXPECT_TRUE(SameBytes(file, sent.header + sent.payloads));
  EXPECT_FALSE(link_->IsRecording());
  EXPECT_EQ(LogLines(),
            (std::vector<std::string>{
                "窗口1 连接127.0.0.1",
                "窗口1 收到127.0.0.1:" + std::to_string(sim.ChannelPort(0)) + " 的视频数据",
                "窗口1 开始录像",
                "窗口1 停止录像",
                "窗口1 服务器已断开",
            }));

  // It plays in the media library: as many frames as ffprobe decodes, all of them drawn.
  const int probed = ProbeFrames(file, prefix_.Root() / "body.ts");
  ASSERT_GT(probed, 0);
  platform::HeadlessWindow video(176, 144), dialog(0, 0);
  const int32_t h = RODIVODOD_CreatePlayer(5, 0);
  ASSERT_GE(h, 0);
  RODIVODOD_SetVideoWindow(h, &video, 0);
  ASSERT_EQ(RODIVODOD_FileOpen(h, path.c_str()), 1);
  EXPECT_EQ(RODIVODOD_FileGetTotalFrame(h), static_cast<uint32_t>(probed));
  RODIVODOD_FileSetEndNotify(h, &dialog, TKL_WM_FILE_END, 0);
  RODIVODOD_SetPlaySpeed(h, 9.0f);
  TKL_FileSetEveryFrame(h, 1);
  RODIVODOD_Play(h);
  EXPECT_TRUE(dialog.WaitForMessage(20s).has_value());
  EXPECT_EQ(video.FrameCount(), static_cast<uint64_t>(probed));
  RODIVODOD_ReleasePlayer(h);
}

TEST_F(Recorder, NamesTheFileAfterWindowDriveAndStartTime) {
  // Window 3 at 14:05:09 on 2006-03-07 with MemCurrentDisk 1 records on D:.
  prefix_.MapDrive('D', platform::DriveType::Fixed);
  config_.MemCurrentDisk = 1;
  link_->WindowIndex = 2;
  config_.Channels[2] = Channel();
  platform::SetFakeLocalTime(platform::MakeLocalTime(2006, 3, 7, 14, 5, 9));
  auto& sim = StartSim(PictureSim());
  std::strcpy(config_.Channels[2].ServerIP, "127.0.0.1");
  config_.Channels[2].ServerPort = sim.ChannelPort(0);
  config_.Channels[2].ServerPwd[0] = '\0';
  ConnectAndStream();
  ASSERT_TRUE(WaitForMorePictures(1));
  link_->StartRecording();
  link_->StartRecording();  // already recording: nothing
  const std::string path = "D:\\NexrecFile\\20060307\\03140509.Mp4";
  ASSERT_TRUE(WaitForFileSize(path, 1024));
  EXPECT_EQ(CountLines("窗口3 开始录像"), 1u);
  EXPECT_EQ(sim.ReceivedCount(0, telvista::MsgHeader), 1);
  link_->StopRecording();
  link_->StopRecording();  // not recording: nothing
  EXPECT_EQ(CountLines("窗口3 停止录像"), 1u);
}

TEST_F(Recorder, NothingStartsOnALinkThatIsNotRunning) {
  link_->StartRecording();
  link_->StopRecording();
  link_->CheckRecordingRollover();
  EXPECT_FALSE(link_->IsRecording());
  EXPECT_TRUE(LogLines().empty());
  EXPECT_FALSE(std::filesystem::exists(Host("C:\\NexrecFile")));
}

TEST_F(Recorder, TwoStartsWithinOneSecondReplaceTheFile) {
  const std::string path = "C:\\NexrecFile\\20061213\\01100000.Mp4";
  auto& sim = Stream();
  link_->StartRecording();
  ASSERT_TRUE(WaitForFileSize(path, 1024 + 10 * 1316));
  link_->StopRecording();
  const size_t firstSize = File(path).size();
  link_->StartRecording();  // same second, same name
  ASSERT_TRUE(WaitUntil([&] { return sim.ReceivedCount(0, telvista::MsgHeader) == 2; }));
  ASSERT_TRUE(WaitForFileSize(path, 1024 + 1316));
  link_->StopRecording();
  // The file now begins with the third header sent and the payloads after it.
  const std::string file = File(path);
  SentStream third = StreamAfterHeader(sim, 0, 3);
  ASSERT_GE(file.size(), 1024u);
  EXPECT_TRUE(SameBytes(file, third.header + third.payloads.substr(0, file.size() - 1024)));
  EXPECT_GT(firstSize, 1024u);
  EXPECT_EQ(CountLines("窗口1 开始录像"), 2u);
  EXPECT_EQ(CountLines("窗口1 停止录像"), 2u);
}

TEST_F(Recorder, RollsOverAfterThirtyMinutesIntoTheNextDaysFolder) {
  platform::SetFakeLocalTime(platform::MakeLocalTime(2006, 12, 31, 23, 50, 0));
  auto& sim = Stream();
  link_->StartRecording();
  const std::string first = "C:\\NexrecFile\\20061231\\01235000.Mp4";
  ASSERT_TRUE(WaitForFileSize(first, 1024));
  // 00:19:59 is 29 whole minutes on: nothing yet.
  platform::AdvanceFakeClock(std::chrono::minutes(29) + std::chrono::seconds(59));
  link_->CheckRecordingRollover();
  EXPECT_TRUE(LogLines().empty());  // the new day's log
  platform::AdvanceFakeClock(std::chrono::seconds(1));
  link_->CheckRecordingRollover();
  const std::string second = "C:\\NexrecFile\\20070101\\01002000.Mp4";
  ASSERT_TRUE(WaitForFileSize(second, 1024 + 1316));
  EXPECT_EQ(LogLines(), (std::vector<std::string>{"窗口1 停止录像", "窗口1 开始录像"}));
  EXPECT_EQ(sim.ReceivedCount(0, telvista::MsgHeader), 2);
  // The first file ended where the second one's header request went out.
  std::string closed = File(first);
  SentStream fromFirst = StreamAfterHeader(sim, 0, 2);
  EXPECT_TRUE(
      SameBytes(closed, fromFirst.header + fromFirst.payloads.substr(0, closed.size() - 1024)));

  // Seconds do not count: a file started at 00:20:59 rolls at 00:50:00, 29 minutes and one
  // second later.
  link_->StopRecording();
  platform::AdvanceFakeClock(std::chrono::seconds(59));
  link_->StartRecording();
  ASSERT_TRUE(WaitForFileSize("C:\\NexrecFile\\20070101\\01002059.Mp4", 1024));
  platform::AdvanceFakeClock(std::chrono::minutes(29));
  link_->CheckRecordingRollover();
  platform::AdvanceFakeClock(std::chrono::seconds(1));
  link_->CheckRecordingRollover();
  EXPECT_EQ(CountLines("窗口1 停止录像"), 3u);
  EXPECT_TRUE(std::filesystem::exists(Host("C:\\NexrecFile\\20070101\\01005000.Mp4")));
}

TEST_F(Recorder, AConnectionThatEndsBeforeAnyHeaderLeavesAnEmptyFile) {
  ScriptedPeer peer;
  PointAt(peer.Port());
  ASSERT_TRUE(link_->Connect());
  ASSERT_FALSE(peer.Receive().empty());
  ASSERT_TRUE(WaitUntil([&] { return link_->Running.load() == 1; }));
  link_->StartRecording();
  // The connection ends before any header: the file stays empty.
  link_->Disconnect();
  WaitIdle();
  EXPECT_EQ(File("C:\\NexrecFile\\20061213\\01100000.Mp4"), "");
  EXPECT_EQ(LogLines(), (std::vector<std::string>{"窗口1 连接127.0.0.1", "窗口1 开始录像",
                                                  "窗口1 已断开连接", "窗口1 停止录像"}));
}

TEST_F(Recorder, AFileThatCannotBeCreatedIsReportedAndTheLinkRuns) {
  config_.MemCurrentDisk = 5;  // H: is not mapped
  Stream();
  link_->StartRecording();
  EXPECT_TRUE(link_->IsRecording());
  EXPECT_EQ(LogLines().back(), "窗口1 无法创建录像文件：H:\\NexrecFile\\20061213\\01100000.Mp4");
  ASSERT_TRUE(WaitForMorePictures(10));
  EXPECT_EQ(link_->Streaming.load(), 1);
  link_->StopRecording();
  auto lines = LogLines();
  EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()),
            (std::vector<std::string>{
                "窗口1 开始录像", "窗口1 无法创建录像文件：H:\\NexrecFile\\20061213\\01100000.Mp4",
                "窗口1 停止录像"}));
}

TEST_F(Recorder, AFailingWriteClosesTheFileAndRecordingGoesOnInANewOne) {
  auto& sim = Stream();
  // Files of this process may not grow past 32 KiB until the failure has been seen: the
  // recording hits it, the small log does not.
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 32 * 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  link_->StartRecording();
  const std::string failed = "窗口1 写入录像文件失败：C:\\NexrecFile\\20061213\\01100000.Mp4";
  bool reported = WaitForLogLine(failed);
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);
  ASSERT_TRUE(reported);
  // The next file at once (the clock stands still, so it takes the next second's name).
  const std::string next = "C:\\NexrecFile\\20061213\\01100001.Mp4";
  EXPECT_TRUE(WaitForLogLine("窗口1 继续录像到新文件：" + next, 5s));
  EXPECT_TRUE(WaitForMorePictures(25));
  ASSERT_TRUE(WaitForFileSize(next, 64 * 1024));
  EXPECT_EQ(CountLines(failed), 1u);
  EXPECT_EQ(link_->Running.load(), 1);
  EXPECT_TRUE(link_->IsRecording());
  link_->StopRecording();
  EXPECT_EQ(CountLines("窗口1 停止录像"), 1u);
  EXPECT_EQ(CountLines("窗口1 开始录像"), 1u);
  // The failed file is a whole, unbroken beginning of the recording; the next one begins
  // with the header it asked for and goes on without a gap.
  const std::string first = File("C:\\NexrecFile\\20061213\\01100000.Mp4");
  SentStream sent = StreamAfterHeader(sim, 0, 2);
  EXPECT_LE(first.size(), 32u * 1024);
  EXPECT_TRUE(SameBytes(first, (sent.header + sent.payloads).substr(0, first.size())));
  const std::string second = File(next);
  SentStream after = StreamAfterHeader(sim, 0, 3);
  EXPECT_TRUE(SameBytes(second, (after.header + after.payloads).substr(0, second.size())));
}

TEST_F(Recorder, ARemovedRecordingFolderIsNoticedAndRecordingGoesOnInANewFile) {
  auto& sim = Stream();
  const std::string path = "C:\\NexrecFile\\20061213\\01100000.Mp4";
  link_->StartRecording();
  ASSERT_TRUE(WaitForFileSize(path, 1024 + 10 * 1316));
  std::filesystem::remove_all(Host("C:\\NexrecFile\\20061213"));
  const auto removedAt = std::chrono::steady_clock::now();
  ASSERT_TRUE(WaitForLogLine("窗口1 录像文件已被删除：" + path));
  // The folder is made again and the name is free again.
  ASSERT_TRUE(WaitForLogLine("窗口1 继续录像到新文件：" + path));
  EXPECT_LT(std::chrono::steady_clock::now() - removedAt, 2s);
  ASSERT_TRUE(WaitForFileSize(path, 1024 + 10 * 1316));
  link_->StopRecording();
  const std::string file = File(path);
  SentStream sent = StreamAfterHeader(sim, 0, 3);
  EXPECT_TRUE(SameBytes(file, (sent.header + sent.payloads).substr(0, file.size())));
  EXPECT_EQ(CountLines("窗口1 开始录像"), 1u);
  EXPECT_EQ(CountLines("窗口1 停止录像"), 1u);
}

TEST_F(Recorder, UiStartsAndStopsNeverTearTheFileTheWorkerWrites) {
  auto& sim = Stream();
  platform::HeadlessWindow fullScreen(320, 240);
  std::vector<std::string> paths;
  for (int i = 0; i < 12; ++i) {
    link_->StartRecording();
    win::SYSTEMTIME now;
    win::GetLocalTime(&now);
    char path[64];
    std::snprintf(path, sizeof path, "C:\\NexrecFile\\20061213\\01%02d%02d%02d.Mp4", now.wHour,
                  now.wMinute, now.wSecond);
    paths.push_back(path);
    // The UI thread keeps using the link while the worker writes.
    link_->SetAudio(i % 2);
    link_->BindPlayerWindow(i % 2 ? &fullScreen : &pane_);
    link_->SendHeartbeat();
    ASSERT_TRUE(WaitForFileSize(path, 1024 + 1316));
    link_->StopRecording();
    platform::AdvanceFakeClock(std::chrono::seconds(1));
  }
  link_->BindPlayerWindow(&pane_);  // back from the full-screen window before it goes
  // Each file is the header and a contiguous run of the payloads sent after it.
  for (size_t i = 0; i < paths.size(); ++i) {
    SCOPED_TRACE(paths[i]);
    const std::string file = File(paths[i]);
    SentStream sent = StreamAfterHeader(sim, 0, static_cast<int>(i) + 2);
    ASSERT_GE(file.size(), 1024u + 1316);
    EXPECT_TRUE(SameBytes(file, sent.header + sent.payloads.substr(0, file.size() - 1024)));
  }
  EXPECT_EQ(CountLines("窗口1 开始录像"), paths.size());
  EXPECT_EQ(CountLines("窗口1 停止录像"), paths.size());
}

}  // namespace
}  // namespace link_test
