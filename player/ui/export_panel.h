// "导出MP4" in the playback dialog: exports the current pane's recording to a standard MP4
// with its evidence record, or, when the clip editor has a start mark, the marked span (from
// the start mark's key frame to the key frame after the play position, as "结束剪辑" would
// cut it). The target comes from the save dialog of the prompt service; the export runs in
// the dialog's file job (so it waits for a copy or clip, and they for it), reports to
// progress bar 5024, and is cancelled by pressing the button again or by leaving the
// dialog; a cancelled or failed export leaves no file. Dialog's thread, except the worker.
//
// The button lies under "录像文件另存到" (5011), beside the progress bar, where no control
// of the template is; it has the id 5030.
#pragma once

#include <QObject>
#include <atomic>
#include <memory>
#include <string>

#include "player/export/exporter.h"
#include "player/ui/progress_bar_sink.h"

namespace pelvora {

class PlaybackDialog;
class SkinButton;

inline constexpr int kExportButtonId = 5030;

class ExportPanel : public QObject {
 public:
  explicit ExportPanel(PlaybackDialog& dialog);
  // A running export is cancelled and waited for (its temporary file removed).
  ~ExportPanel() override;
  ExportPanel(const ExportPanel&) = delete;
  ExportPanel& operator=(const ExportPanel&) = delete;

  // The button.
  void OnExport();
  bool Exporting() const { return exporting_.load(std::memory_order_acquire); }
  SkinButton* Button() const { return button_; }

 private:
  // Dialog's thread, after the worker: the outcome as a message box.
  void ShowResult(const std::optional<tkl_export::ExportSummary>& summary,
                  const tkl_export::ExportError& error, const std::string& targetWin);

  PlaybackDialog& dialog_;
  SkinButton* button_ = nullptr;
  ProgressBarSink progress_;
  std::atomic<bool> exporting_{false};
};

// The name the save dialog proposes: "通道03_20061213_120900.mp4" for a recording of the
// store, else the recording's name with ".mp4" (GBK).
std::string ProposedExportName(const std::string& recordingWinPath);

}  // namespace pelvora
