/*
 * Connects the dialog's recording list and search controls to the recording library and clip
 * editor. Search reads the date, channel and month controls and writes the results into the table.
 * Before sorting or deleting, the table's rows are read back, so the library works on what is
 * shown. Texts pass between the table and the library as GBK.
 */
#include "player/ui/library_panel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QTableWidget>
#include <algorithm>

#include "platform/qt/gbk_qt.h"
#include "player/library/background_copy.h"
#include "player/ui/playback_dialog.h"
#include "tkl_player/TKL_Player.h"

namespace pelvora {

LibraryPanel::LibraryPanel(PlaybackDialog& dialog)
    : dialog_(dialog),
      progress_(dialog.CopyProgress()),
      clip_(dialog.Job(), progress_, {RODIVODOD_GetKeyFramePos, RODIVODOD_GetNextKeyFramePos}) {}

SearchQuery LibraryPanel::ReadControls() {
  dialog_.SearchDateFromControl();
  const win::SYSTEMTIME& date = dialog_.SearchDate();
  SearchQuery q;
  q.year = date.wYear;
  q.month = date.wMonth;
  q.day = date.wDay;
  // Index 0 is 所有通道 and index i is 通道i, so the index is the channel number; an empty combo gives
  // -1, which becomes 0.
  q.channel = std::max(0, dialog_.ChannelFilter()->currentIndex());
  if (auto* month = dialog_.findChild<QCheckBox*>(QStringLiteral("4000")))
    q.wholeMonth = month->isChecked();
  return q;
}

std::vector<RecordingRow> LibraryPanel::ShownRows() const {
  const QTableWidget* list = dialog_.RecordingList();
  std::vector<RecordingRow> rows(static_cast<size_t>(list->rowCount()));
  for (int r = 0; r < list->rowCount(); ++r)
    for (int c = 0; c < 4; ++c)
      if (const QTableWidgetItem* item = list->item(r, c))
        rows[static_cast<size_t>(r)].Column(c) = platform::QToGbk(item->text());
  return rows;
}

void LibraryPanel::Show(const std::vector<RecordingRow>& rows) {
  QTableWidget* list = dialog_.RecordingList();
  list->clearSelection();
  // Emptying the table first drops every old item before the new rows are filled.
  list->setRowCount(0);
  list->setRowCount(static_cast<int>(rows.size()));
  for (int r = 0; r < list->rowCount(); ++r)
    for (int c = 0; c < 4; ++c) {
      auto* item = new QTableWidgetItem(platform::QFromGbk(rows[static_cast<size_t>(r)].Column(c)));
      item->setTextAlignment(c == kColumnPath ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter);
      list->setItem(r, c, item);
    }
}

void LibraryPanel::Search() {
  library_.Search(ReadControls());
  Show(library_.Rows());
}

void LibraryPanel::Newest() {
  library_.Newest(ReadControls().channel);
  Show(library_.Rows());
}

void LibraryPanel::SelectAll() {
  QTableWidget* list = dialog_.RecordingList();
  list->setFocus();
  list->selectAll();
}

void LibraryPanel::Delete() {
  QTableWidget* list = dialog_.RecordingList();
  std::vector<int> selected;
  for (int r = 0; r < list->rowCount(); ++r)
    if (list->selectionModel()->isRowSelected(r, QModelIndex())) selected.push_back(r);
  // The library takes the rows as shown, which may have been sorted since the search, so the
  // selected indices point at the same rows.
  library_.SetRows(ShownRows());
  // The rebuilding Search reads the controls as they are now.
  library_.DeleteSelected(selected, ReadControls(), &dialog_);
  // Unchanged rows (nothing deleted) keep their selection.
  if (library_.Rows() != ShownRows()) Show(library_.Rows());
}

void LibraryPanel::OpenRow(int row) {
  // The whole path: it is never cut short before it is opened.
  const std::string path = dialog_.ListText(row, kColumnPath, std::string::npos);
  if (path.empty()) return;
  // A file that fails to open leaves playback and the status panel untouched.
  if (!dialog_.Pane(dialog_.Current()).Open(path)) return;
  dialog_.OnPlay();
  dialog_.RefreshStatusPanel();
}

void LibraryPanel::SortBy(int column) {
  library_.SetRows(ShownRows());
  library_.SortBy(column);
  Show(library_.Rows());
}

void LibraryPanel::SaveAs() {
  const auto* edit = dialog_.findChild<QLineEdit*>(QStringLiteral("5010"));
  // Without the 5010 edit, the copy gets an empty path.
  StartCopy(dialog_.Job(), progress_, &dialog_, edit ? platform::QToGbk(edit->text()) : "");
}

void LibraryPanel::ClipStart() {
  clip_.MarkStart(&dialog_, dialog_.Pane(dialog_.Current()).player());
}

void LibraryPanel::ClipEnd() {
  const PlayerPane& pane = dialog_.Pane(dialog_.Current());
  clip_.MarkEndAndWrite(&dialog_, pane.player(), pane.path());
}

}  // namespace pelvora
