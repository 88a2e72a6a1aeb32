/*
 * Builds the export button and runs one MP4 export at a time in the dialog's shared file job. On
 * the dialog's thread, OnExport checks the current pane, the clip range and the chosen target. It
 * then hands a shared request to the worker, which reports percentages to the progress sink and
 * queues ShowResult back to the dialog's thread. exporting_ tells this panel's export apart from
 * other jobs in the same FileJob.
 */
#include "player/ui/export_panel.h"

#include <QMetaObject>

#include "control/settings/settings_store.h"
#include "platform/files.h"
#include "platform/gbk.h"
#include "platform/paths.h"
#include "platform/prompt.h"
#include "platform/qt/dialog_units.h"
#include "player/export/recording_info.h"
#include "player/library/background_copy.h"
#include "player/ui/library_panel.h"
#include "player/ui/pelvora_log.h"
#include "player/ui/playback_dialog.h"
#include "player/ui/skin_button.h"
#include "tkl_player/TKL_Player.h"

namespace pelvora {
namespace {

constexpr const char* kExportCaption = "导出MP4";

// The server name of window `channel` in Telvista.ini, as UTF-8; empty when the settings
// file does not exist (the defaults name no real server).
std::string ServerNameOf(int channel) {
  // Window numbers start at 1; any number outside 1..kWindowCount gives an empty name without
  // reading the settings.
  if (channel < 1 || channel > telvista::kWindowCount) return {};
  telvista::GlobalConfig config{};
  telvista::ApplyDefaults(config);
  const std::string ini = telvista::SettingsFilePath(config);
  if (win::GetFileAttributesA(ini) == win::INVALID_FILE_ATTRIBUTES) return {};
  telvista::LoadSettings(config);
  return platform::GbkToUtf8(config.Channels[channel - 1].ServerName);
}

}  // namespace

std::string ProposedExportName(const std::string& recordingWinPath) {
  const size_t slash = recordingWinPath.find_last_of("\\/");
  const std::string name = recordingWinPath.substr(slash == std::string::npos ? 0 : slash + 1);
  std::string folder;
  if (slash != std::string::npos) {
    const std::string parent = recordingWinPath.substr(0, slash);
    // When the parent has no separator, find_last_of gives npos, and npos + 1 wraps to 0, so
    // folder becomes the whole parent.
    folder = parent.substr(parent.find_last_of("\\/") + 1);
  }
  int channel = 0;
  if (tkl_export::StartFromStoreName(std::filesystem::path(folder) / name, &channel))
    return "通道" + name.substr(0, 2) + "_" + folder + "_" + name.substr(2, 6) + ".mp4";
  const size_t dot = name.find_last_of('.');
  // Without a dot, npos keeps the whole name, so "clip" becomes "clip.mp4"; otherwise only the
  // last extension is replaced.
  return name.substr(0, dot) + ".mp4";
}

ExportPanel::ExportPanel(PlaybackDialog& dialog)
    : QObject(&dialog), dialog_(dialog), progress_(dialog.CopyProgress()) {
  button_ = new SkinButton(kExportButtonId, QStringLiteral(u"导出MP4"), &dialog);
  button_->setGeometry(platform::DuRect(589, 155, 68, 14));
  button_->show();
  QObject::connect(button_, &QPushButton::clicked, this, [this] { OnExport(); });
}

ExportPanel::~ExportPanel() {
  // The worker lambda captures this, so it has to finish before the panel goes away.
  if (Exporting()) dialog_.Job().CancelAndWait();
}

void ExportPanel::OnExport() {
  FileJob& job = dialog_.Job();
  // A busy job is either this panel's export, which the operator may cancel here, or another copy
  // or clip, which only gets a notice; either way no second job starts.
  if (job.Busy()) {
    if (Exporting()) {
      if (platform::Prompts().MessageBox(&dialog_, "正在导出MP4文件，是否取消导出？", "确认提示",
                                         win::MB_YESNO | win::MB_ICONQUESTION) == win::IDYES)
        job.CancelAndWait();
    } else {
      platform::Prompts().MessageBox(&dialog_, kJobBusyText, kNoticeCaption,
                                     win::MB_OK | win::MB_ICONINFORMATION);
    }
    return;
  }
  const PlayerPane& pane = dialog_.Pane(dialog_.Current());
  const std::string source = pane.path();
  if (source.empty()) {
    platform::Prompts().MessageBox(&dialog_, "当前录像文件为空，请指定录像文件   ",
                                   kPlaybackCaption, win::MB_OK | win::MB_ICONQUESTION);
    return;
  }
  // With a start mark and a file playing: the marked span, up to the key frame after the play
  // position, as the clip editor would cut it.
  tkl_export::RecordingPart part;
  const uint32_t mark = dialog_.Library().Clip().Start();
  // A zero mark means no start mark, and without a player there is no play position; in both cases
  // part stays as it was and the whole recording is exported.
  if (mark != 0 && pane.HasPlayer()) {
    uint32_t end = 0;
    RODIVODOD_GetNextKeyFramePos(pane.player(), &end);
    if (end <= mark) {
      platform::Prompts().MessageBox(&dialog_, "剪辑的开始和结束位置不正确！", kNoticeCaption,
                                     win::MB_OK | win::MB_ICONWARNING);
      return;
    }
    part.byteStart = mark;
    part.byteEnd = end;
  }
  const auto sourceHost = platform::HostPath(source);
  if (!sourceHost) {
    platform::Prompts().MessageBox(
        &dialog_,
        tkl_export::DescribeForDialog({tkl_export::ExportErrorKind::kSourceUnreadable, ""}),
        kExportCaption, win::MB_OK | win::MB_ICONWARNING);
    return;
  }

  platform::FileDialogRequest request;
  request.save = true;
  request.title = part.byteStart ? "导出MP4文件（剪辑范围）" : "导出MP4文件（整个录像）";
  request.filters = {{"MP4文件 (*.mp4)", "*.mp4"}, {"所有文件", "*.*"}};
  request.defaultExtension = "mp4";
  request.fileName = ProposedExportName(source);
  const auto chosen = platform::Prompts().FileDialog(&dialog_, request);
  if (!chosen || chosen->empty()) return;
  const auto targetHost = platform::HostPath(*chosen);
  // Refused at once, before the bar shows: a name that exists, a folder that does not.
  tkl_export::ExportError refusal;
  // A target that HostPath cannot map is reported as a missing folder; an existing MP4 or evidence
  // record at the target is refused rather than overwritten.
  if (!targetHost)
    refusal = {tkl_export::ExportErrorKind::kTargetFolderMissing, platform::GbkToUtf8(*chosen)};
  else if (std::filesystem::exists(*targetHost) ||
           std::filesystem::exists(tkl_export::RecordPathFor(*targetHost)))
    refusal = {tkl_export::ExportErrorKind::kTargetExists, targetHost->string()};
  if (refusal) {
    platform::Prompts().MessageBox(&dialog_, tkl_export::DescribeForDialog(refusal), kExportCaption,
                                   win::MB_OK | win::MB_ICONWARNING);
    return;
  }
  if (!job.Begin()) return;  // only this thread begins jobs, and it found the job idle
  job.SetSource(source);
  job.SetTarget(*chosen);

  part.path = *sourceHost;
  part.displayName = platform::GbkToUtf8(source);
  // The request is shared so that the worker lambda keeps it alive after OnExport returns; its
  // progress callback runs on the worker thread.
  auto req = std::make_shared<tkl_export::ExportRequest>();
  req->parts.push_back(part);
  req->target = *targetHost;
  int channel = 0;
  // The channel read from the store name picks the server label; while it is 0, ServerNameOf
  // returns an empty name.
  tkl_export::StartFromStoreName(*sourceHost, &channel);
  req->labels.serverName = ServerNameOf(channel);
  req->progress = [this](int percent) { progress_.SetProgress(percent); };
  // Set before Start, so a second press during the export already takes the cancel branch.
  exporting_.store(true, std::memory_order_release);
  const std::string targetWin = *chosen;
  job.Start([this, req, targetWin](const FileJob& j) {
    req->cancel = &j.CancelFlag();
    progress_.ShowProgress();
    tkl_export::ExportError error;
    auto summary = tkl_export::ExportMp4(*req, &error);
    progress_.HideProgress();
    // The result is queued to the dialog's thread because Qt widgets such as message boxes belong
    // to the GUI thread.
    QMetaObject::invokeMethod(
        this, [this, summary, error, targetWin] { ShowResult(summary, error, targetWin); },
        Qt::QueuedConnection);
    // Cleared only after the result is queued, so Exporting stays true for as long as the worker
    // uses this.
    exporting_.store(false, std::memory_order_release);
  });
}

void ExportPanel::ShowResult(const std::optional<tkl_export::ExportSummary>& summary,
                             const tkl_export::ExportError& error, const std::string& targetWin) {
  if (!summary) {
    // The operator asked for it; nothing to say.
    if (error.kind == tkl_export::ExportErrorKind::kCancelled) return;
    platform::Prompts().MessageBox(&dialog_, tkl_export::DescribeForDialog(error), kExportCaption,
                                   win::MB_OK | win::MB_ICONWARNING);
    return;
  }
  LogEvent("导出了MP4文件：%s", targetWin.c_str());
  std::string text =
      "导出MP4文件完成：\n" + targetWin + "\n证据记录（SHA-256）：\n" + targetWin + ".sha256.txt";
  if (summary->audioConverted) text += "\n（MP2声音已转换为AAC）";
  platform::Prompts().MessageBox(&dialog_, text, kExportCaption,
                                 win::MB_OK | win::MB_ICONINFORMATION);
}

}  // namespace pelvora
