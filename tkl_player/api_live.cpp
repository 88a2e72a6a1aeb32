// Live view functions of TKL_PlayerExt.h: a window's role on the wall, a live pane's figures.
#include <algorithm>
#include <cstring>

#include "tkl_player/TKL_PlayerExt.h"
#include "tkl_player/handle_table.h"
#include "tkl_player/view_roles.h"

extern "C" {

int32_t TKL_SetWindowViewRole(void* window, int32_t role) {
  // Roles outside 0 .. 2 are refused without touching the window's current role.
  if (window == nullptr || role < TKL_VIEW_NORMAL || role > TKL_VIEW_FULL_SCREEN) return 0;
  tkl::SetViewRole(window, static_cast<tkl::ViewRole>(role));
  return 1;
}

int32_t TKL_GetWindowViewRole(void* window) {
  return static_cast<int32_t>(tkl::GetViewRole(window));
}

int32_t TKL_GetLiveStats(int32_t h, TKL_LiveStats* stats) {
  // The caller's struct must reach at least past `size` and `step`; a null pointer is refused
  // before the handle is looked up.
  if (stats == nullptr || stats->size < offsetof(TKL_LiveStats, picturesArrived)) return 0;
  const auto p = tkl::FindPlayer(h);
  if (!p) return 0;
  const std::optional<tkl::StreamStats> st = p->Stats();
  if (!st) return 0;
  TKL_LiveStats out{};
  // Only the smaller of the caller's size and this library's struct is copied at the end, so an
  // older, shorter struct gets a prefix and a longer one keeps its tail untouched.
  out.size = std::min<uint32_t>(stats->size, sizeof out);
  out.step = static_cast<int32_t>(st->step);
  out.picturesArrived = st->units.units;
  out.picturesShown = st->framesShown;
  out.droppedForDelay = st->units.skippedBacklog;
  out.droppedByStep = st->units.skippedByStep + st->units.decoderDropped;
  out.droppedAfterLoss = st->units.skippedAfterLoss;
  out.droppedNotShown = st->notShown;
  // The total comes from Dropped(), not from adding the four fields above here.
  out.picturesDropped = st->Dropped();
  out.backlogSkips = st->units.backlogSkips;
  out.bytesLost = st->bytesDropped;
  out.picturesPerSecond = st->picturesPerSecond;
  out.delayMs = st->delayMs;
  out.maxDelayMs = st->maxDelayMs;
  out.pressure = st->pressure;
  std::memcpy(stats, &out, out.size);
  return 1;
}

}  // extern "C"
