// A media library that takes the stream and drops it, counting what each player got.
#pragma once

#include <cstdint>

namespace null_player {
constexpr int32_t kMaxPlayers = 256;
uint64_t Writes(int32_t handle);
uint64_t Bytes(int32_t handle);
}  // namespace null_player
