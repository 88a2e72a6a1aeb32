// Handlers of the recording list, copy and clip controls: the dialog's recording library.
#include "player/ui/library_panel.h"
#include "player/ui/playback_dialog.h"

namespace pelvora {

void PlaybackDialog::OnSearch() {
  library_->Search();
}
void PlaybackDialog::OnNewest() {
  library_->Newest();
}
void PlaybackDialog::OnDelete() {
  library_->Delete();
}
void PlaybackDialog::OnSelectAll() {
  library_->SelectAll();
}
void PlaybackDialog::OnListDoubleClick(int row) {
  library_->OpenRow(row);
}
void PlaybackDialog::OnListColumnClick(int column) {
  library_->SortBy(column);
}
void PlaybackDialog::OnSaveAs() {
  library_->SaveAs();
}
void PlaybackDialog::OnClipStart() {
  library_->ClipStart();
}
void PlaybackDialog::OnClipEnd() {
  library_->ClipEnd();
}

}  // namespace pelvora
