// The live figures of the channel information box, from the media library.
#include "control/module/channel_info.h"
#include "tkl_player/TKL_PlayerExt.h"

namespace telvista {

std::optional<LiveFigures> LiveFiguresOf(int32_t player) {
  TKL_LiveStats st{};
  st.size = sizeof st;
  // A player released meanwhile by the link's worker is an unknown handle: no figures.
  if (player < 0 || TKL_GetLiveStats(player, &st) == 0) return std::nullopt;
  return LiveFigures{st.picturesPerSecond, st.picturesDropped, st.delayMs};
}

}  // namespace telvista
