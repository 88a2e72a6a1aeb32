// Stream description functions of TKL_PlayerExt.h.
#include "tkl_player/TKL_PlayerExt.h"
#include "tkl_player/handle_table.h"

extern "C" {

int32_t TKL_GetVideoCodec(int32_t h) {
  const auto p = tkl::FindPlayer(h);
  if (!p) return 0;
  const std::optional<common::StreamInfo> info = p->Info();
  return info ? static_cast<int32_t>(info->videoCodec) : 0;
}

}  // extern "C"
