// The media library learns which pane is selected and which fills the pane area, so that
// under load those keep full quality longest (TKL_SetWindowViewRole). The role belongs to the
// pane window and so holds for every connection of its link.
#include "control/module/pane_window.h"
#include "control/module/telvista_ctrl.h"
#include "tkl_player/TKL_PlayerExt.h"

namespace telvista {

void CTelvistaCtrl::UpdateViewRoles() {
  const int selected = WindowIndex(Settings_.WindowSelected);
  for (int i = 0; i < kWindowCount; ++i) {
    if (PaneWindows_[i] == nullptr) continue;
    int32_t role = TKL_VIEW_NORMAL;
    if (i == selected && !destroyed_)
      role = Settings_.FullShow == 1 ? TKL_VIEW_FULL_SCREEN : TKL_VIEW_SELECTED;
    TKL_SetWindowViewRole(PaneWindows_[i]->Handle(), role);
  }
}

}  // namespace telvista
