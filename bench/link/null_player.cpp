// The media library's stream calls as the link makes them, doing no decoding: the benchmark
// measures the receiving side alone. Counts the stream writes of each player.
#include "bench/link/null_player.h"

#include <atomic>
#include <cstdint>

#include "tkl_player/TKL_Player.h"

namespace null_player {
namespace {
std::atomic<int32_t> g_next{1};
std::atomic<uint64_t> g_writes[kMaxPlayers];
std::atomic<uint64_t> g_bytes[kMaxPlayers];
}  // namespace

uint64_t Writes(int32_t h) {
  return h > 0 && h < kMaxPlayers ? g_writes[h].load() : 0;
}
uint64_t Bytes(int32_t h) {
  return h > 0 && h < kMaxPlayers ? g_bytes[h].load() : 0;
}

}  // namespace null_player

extern "C" {

int32_t RODIVODOD_CreatePlayer(int32_t, int32_t) {
  int32_t h = null_player::g_next.fetch_add(1);
  return h < null_player::kMaxPlayers ? h : -1;
}
int32_t RODIVODOD_ReleasePlayer(int32_t) {
  return 1;
}
int32_t RODIVODOD_SetDisplayMode(int32_t, int32_t, int32_t) {
  return 1;
}
int32_t RODIVODOD_SetVideoWindow(int32_t, void*, int32_t) {
  return 1;
}
int32_t RODIVODOD_GetMediaStreamType(int32_t) {
  return 1;
}
int32_t RODIVODOD_EnableAudio(int32_t, int32_t) {
  return 1;
}
int32_t RODIVODOD_Play(int32_t) {
  return 1;
}
int32_t RODIVODOD_StreamOpen(int32_t, const uint8_t*, int32_t, int32_t) {
  return 1;
}
int32_t RODIVODOD_StreamEnableDataDriven(int32_t, int32_t) {
  return 1;
}
int32_t RODIVODOD_StreamWriteToBuf(int32_t h, const uint8_t*, int32_t size, int32_t, int32_t,
                                   int32_t) {
  if (h <= 0 || h >= null_player::kMaxPlayers) return 0;
  null_player::g_writes[h].fetch_add(1, std::memory_order_relaxed);
  null_player::g_bytes[h].fetch_add(static_cast<uint64_t>(size), std::memory_order_relaxed);
  return 1;
}

}  // extern "C"
