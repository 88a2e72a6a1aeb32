// What a video window is on the live wall: an ordinary pane, the selected pane or a
// full-screen view. The wall tells the library when selection and full screen change; a
// player asks for the role of the window it draws into. The role belongs to the window, not
// to a player, because a pane outlives the players of its connections (each connection
// creates one on the link's thread). Windows are only compared, never used. Thread-safe.
#pragma once

#include <cstdint>

namespace tkl {

enum class ViewRole : int32_t { kNormal = 0, kSelected = 1, kFullScreen = 2 };

// kNormal forgets the window.
void SetViewRole(const void* window, ViewRole role);
ViewRole GetViewRole(const void* window);

}  // namespace tkl
