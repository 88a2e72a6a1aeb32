// "导出MP4" in the playback dialog (offscreen, scripted prompts, real recordings): the whole
// recording of the current pane, the clip editor's marked span, the file job's busy rules
// with copy and clip, and cancelling by the button or by leaving the dialog.
#include <QProgressBar>
#include <QPushButton>
#include <fstream>

#include "platform/gbk.h"
#include "player/export/evidence_record.h"
#include "player/library/background_copy.h"
#include "player/ui/export_panel.h"
#include "player/ui/library_panel.h"
#include "player/ui/skin_button.h"
#include "tests/export/export_fixture.h"
#include "tests/player/player_fixture.h"
#include "tests/support/temp_prefix.h"
#include "tkl_player/TKL_Player.h"

namespace pelvora_test {
namespace {

using testing_support::ReadBytes;

// UTF-8 text (narrow literals are GBK in this build).
std::string U8(const char8_t* s) {
  return reinterpret_cast<const char*>(s);
}

class ExportDialogTest : public PlaybackDialogTest {
 protected:
  void ClickExport() { dialog_->Exporter().Button()->click(); }
  bool WaitIdle() {
    return WaitUntil([&] { return !dialog_->Job().Busy() && dialog_->CopyProgress()->isHidden(); },
                     std::chrono::seconds(60));
  }
  // The last message box's text, as UTF-8.
  std::string LastMessage() const {
    const auto records = prompts_.Records();
    return records.empty() ? "" : platform::GbkToUtf8(records.back().text);
  }
  std::vector<std::string> FilesOfDriveC(const std::string& folder) const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(prefix_.DriveC() / folder))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(ExportDialogTest, ButtonSitsUnderSaveAsWithoutTouchingAnyControl) {
  QPushButton* button = Button(pelvora::kExportButtonId);
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->text(), QStringLiteral(u"导出MP4"));
  const QRect saveAs = Button(5011)->geometry();
  EXPECT_EQ(button->geometry().left(), saveAs.left());
  EXPECT_GT(button->geometry().top(), saveAs.bottom());
  for (QWidget* w : dialog_->findChildren<QWidget*>()) {
    if (w == button || !w->isVisibleTo(dialog_.get()) || w->parentWidget() != dialog_.get())
      continue;
    EXPECT_FALSE(w->geometry().intersects(button->geometry())) << w->objectName().toStdString();
  }
}

TEST_F(ExportDialogTest, ExportsTheCurrentPanesRecordingToAChineseName) {
  const std::string source = "C:\\NexrecFile\\20061213\\05120000.Mp4";
  MakeRecording(source, {.seconds = 3, .audio = true});
  OpenThroughButton(source);
  ASSERT_TRUE(dialog_->Pane(0).HasPlayer());
  std::filesystem::create_directories(prefix_.DriveC() / "hand-over");
  // GBK, as the save dialog hands paths back: C:\hand-over\东门通道5.mp4
  const std::string target =
      "C:\\hand-over\\\xB6\xAB\xC3\xC5\xCD\xA8\xB5\xC0"
      "5.mp4";
  prompts_.Clear();
  prompts_.QueueFile(target);
  ClickExport();
  ASSERT_TRUE(WaitIdle());
  ASSERT_TRUE(WaitUntil([&] { return prompts_.Count() == 2; }));

  const auto records = prompts_.Records();
  ASSERT_TRUE(records[0].fileDialog);
  EXPECT_EQ(platform::GbkToUtf8(records[0].request.title), U8(u8"导出MP4文件（整个录像）"));
  EXPECT_EQ(platform::GbkToUtf8(records[0].request.fileName), U8(u8"通道05_20061213_120000.mp4"));
  EXPECT_EQ(records[1].type, win::MB_OK | win::MB_ICONINFORMATION);
  EXPECT_NE(LastMessage().find(U8(u8"导出MP4文件完成")), std::string::npos) << LastMessage();

  const auto host = prefix_.DriveC() / "hand-over" / U8(u8"东门通道5.mp4");
  ASSERT_TRUE(std::filesystem::exists(host));
  EXPECT_EQ(export_test::VideoPackets(host, false).size(), 75u);
  EXPECT_EQ(export_test::ProbeErrors(host), "");
  const auto record = tkl_export::VerifyRecord(tkl_export::RecordPathFor(host));
  EXPECT_TRUE(record.Passed());
  EXPECT_EQ(FilesOfDriveC("hand-over"),
            (std::vector<std::string>{U8(u8"东门通道5.mp4"), U8(u8"东门通道5.mp4.sha256.txt")}));
  // The record names the recording by its Windows path too.
  EXPECT_NE(
      ReadBytes(tkl_export::RecordPathFor(host)).find(R"(C:\NexrecFile\20061213\05120000.Mp4)"),
      std::string::npos);

  // The same target again: refused before anything starts, the file untouched.
  const std::string before = ReadBytes(host);
  prompts_.QueueFile(target);
  ClickExport();
  EXPECT_FALSE(dialog_->Job().Busy());
  EXPECT_NE(LastMessage().find(U8(u8"目标文件已经存在")), std::string::npos) << LastMessage();
  EXPECT_EQ(ReadBytes(host), before);
}

TEST_F(ExportDialogTest, WithAStartMarkTheMarkedSpanIsExported) {
  const std::string source = "C:\\NexrecFile\\20061213\\02120000.Mp4";
  MakeRecording(source, {.seconds = 4});
  OpenThroughButton(source);
  const int32_t player = dialog_->Pane(0).player();
  ASSERT_GE(player, 0);
  RODIVODOD_Pause(player);
  RODIVODOD_FileSetPlayTime(player, 1200);
  ASSERT_TRUE(WaitUntil([&] { return RODIVODOD_FileGetPlayedTime(player) >= 1200; }));
  Click(5028);  // start mark: the key frame at 1 s
  ASSERT_NE(dialog_->Library().Clip().Start(), 0u);
  RODIVODOD_FileSetPlayTime(player, 2520);
  ASSERT_TRUE(WaitUntil([&] { return RODIVODOD_FileGetPlayedTime(player) >= 2520; }));

  prompts_.Clear();
  prompts_.QueueFile("C:\\span.mp4");
  ClickExport();
  ASSERT_TRUE(WaitIdle());
  ASSERT_TRUE(WaitUntil([&] { return prompts_.Count() == 2; }));
  EXPECT_EQ(platform::GbkToUtf8(prompts_.Records()[0].request.title),
            U8(u8"导出MP4文件（剪辑范围）"));
  // Key frame at 1 s up to the key frame after the play position (3 s): 50 frames.
  const auto out = export_test::VideoPackets(prefix_.DriveC() / "span.mp4", false);
  ASSERT_EQ(out.size(), 50u);
  EXPECT_TRUE(out.front().key);
  const auto in = export_test::VideoPackets(prefix_.Host(source), true);
  EXPECT_EQ(out.back().pts - out.front().pts, in[74].pts - in[25].pts);
}

// A recording that takes a while to export: a short picture and 48 MB of padding packets
// after it, which the demuxer reads through and the record hashes.
std::string MakeSlowRecording(const testing_support::TempPrefix& prefix,
                              const std::string& winPath) {
  MakeRecording(winPath, {.seconds = 2});
  std::string padding(188 * 256 * 1024, '\xFF');
  for (size_t i = 0; i < padding.size(); i += 188) {
    padding[i] = 0x47;
    padding[i + 1] = 0x1F;  // PID 0x1FFF
    padding[i + 2] = static_cast<char>(0xFF);
    padding[i + 3] = 0x10;
  }
  std::ofstream(prefix.Host(winPath), std::ios::binary | std::ios::app) << padding;
  return winPath;
}

TEST_F(ExportDialogTest, BusyRulesAndCancelLeaveNoFile) {
  const std::string source = MakeSlowRecording(prefix_, "C:\\NexrecFile\\20061213\\01120000.Mp4");
  OpenThroughButton(source);
  std::filesystem::create_directories(prefix_.DriveC() / "out");

  // Started, then the button again: asked, No keeps it running, Yes cancels it.
  prompts_.Clear();
  prompts_.QueueFile("C:\\out\\a.mp4");
  ClickExport();
  ASSERT_TRUE(dialog_->Exporter().Exporting());
  // Copy and clip wait for it.
  Click(5011);
  EXPECT_EQ(prompts_.Records().back().text, pelvora::kJobBusyText);
  prompts_.QueueAnswer(win::IDNO);
  ClickExport();
  EXPECT_EQ(platform::GbkToUtf8(prompts_.Records().back().text),
            U8(u8"正在导出MP4文件，是否取消导出？"));
  EXPECT_TRUE(dialog_->Job().Busy());
  prompts_.QueueAnswer(win::IDYES);
  ClickExport();
  EXPECT_FALSE(dialog_->Exporter().Exporting());
  ASSERT_TRUE(WaitIdle());
  QCoreApplication::processEvents();
  EXPECT_EQ(FilesOfDriveC("out"), std::vector<std::string>{});
  const size_t count = prompts_.Count();
  QCoreApplication::processEvents();
  EXPECT_EQ(prompts_.Count(), count) << "a cancelled export says nothing more";

  // Leaving the dialog during an export: Yes on the exit guard cancels it.
  prompts_.QueueFile("C:\\out\\b.mp4");
  ClickExport();
  ASSERT_TRUE(dialog_->Exporter().Exporting());
  prompts_.QueueAnswer(win::IDYES);
  Click(1);
  EXPECT_FALSE(dialog_->Job().Busy());
  EXPECT_EQ(FilesOfDriveC("out"), std::vector<std::string>{});
}

}  // namespace
}  // namespace pelvora_test
