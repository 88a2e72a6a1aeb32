// Handlers of the recording list, copy and clip controls. The recording library fills them
// in; until then the controls are present and their commands do nothing.
#include "player/ui/playback_dialog.h"

namespace pelvora {

void PlaybackDialog::OnSearch() {}
void PlaybackDialog::OnNewest() {}
void PlaybackDialog::OnDelete() {}
void PlaybackDialog::OnSelectAll() {}
void PlaybackDialog::OnListDoubleClick(int) {}
void PlaybackDialog::OnListColumnClick(int) {}
void PlaybackDialog::OnSaveAs() {}
void PlaybackDialog::OnClipStart() {}
void PlaybackDialog::OnClipEnd() {}

}  // namespace pelvora
