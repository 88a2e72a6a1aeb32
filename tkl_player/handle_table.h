// The process-wide table of players. Handles count up from 1 and are not reused while the
// process runs (until the count wraps), so a released handle stays invalid.
#pragma once

#include <cstdint>
#include <memory>

#include "tkl_player/player.h"

namespace tkl {

// A new player's handle, or -1 when the table is full.
int32_t CreatePlayer();
// The player, or null for a negative, unknown or released handle. The caller's reference
// keeps the player alive through a concurrent release.
std::shared_ptr<Player> FindPlayer(int32_t handle);
// Removes the handle and ends the player; false when the handle is not valid.
bool ReleasePlayer(int32_t handle);

}  // namespace tkl
