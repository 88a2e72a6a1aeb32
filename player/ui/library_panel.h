// The recording library, background copy and clip editor inside the playback dialog: what
// the list (5001), the search, newest, select-all and delete buttons (4003, 5006, 4005,
// 4004), save-as (5011), the clip buttons (5028, 5029) and the progress bar (5024) do. The rows and
// the file work are Qt-free (player/library/); this class reads the controls, shows the rows and
// hands the results to the dialog. Dialog's thread only.
#pragma once

#include <vector>

#include "player/library/clip_editor.h"
#include "player/library/recording_library.h"
#include "player/ui/progress_bar_sink.h"

namespace pelvora {

class PlaybackDialog;

class LibraryPanel {
 public:
  // Shares the dialog's file job; the copy and the clip writer report to its bar 5024.
  explicit LibraryPanel(PlaybackDialog& dialog);
  LibraryPanel(const LibraryPanel&) = delete;
  LibraryPanel& operator=(const LibraryPanel&) = delete;

  void Search();
  void Newest();
  void SelectAll();
  void Delete();
  // Double-click on a row: opens its file in the current pane and plays it.
  void OpenRow(int row);
  void SortBy(int column);
  void SaveAs();
  void ClipStart();
  void ClipEnd();

  const ClipEditor& Clip() const { return clip_; }

 private:
  SearchQuery ReadControls();
  // The list's rows as they are shown, and showing rows.
  std::vector<RecordingRow> ShownRows() const;
  void Show(const std::vector<RecordingRow>& rows);

  PlaybackDialog& dialog_;
  RecordingLibrary library_;
  ProgressBarSink progress_;
  // Last, so that it goes first: it cancels and waits for a copy or clip still running (a
  // partly written target is removed) before the sink the worker reports to goes.
  ClipEditor clip_;
};

}  // namespace pelvora
