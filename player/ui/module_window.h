// The module-wide handle of the playback dialog's window: every pane hands it to the media
// library as the target of the end-of-file message. Set while a dialog exists, null otherwise.
#pragma once

#include "platform/window.h"

namespace pelvora {

platform::Window* DialogWindow();
void SetDialogWindow(platform::Window* window);

// The message the media library posts at the end of a file; wParam = the player handle.
inline constexpr unsigned WM_PLAYBACK_END = 0x0900;

}  // namespace pelvora
