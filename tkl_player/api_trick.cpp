// File-mode functions of TKL_PlayerExt.h: speeds beyond 9x, playing backwards, every picture,
// decoding state.
#include "tkl_player/TKL_PlayerExt.h"
#include "tkl_player/handle_table.h"

namespace {

// Only the upper bound is passed to SetSpeed; the lower bound is not set here.
constexpr float kMaxSpeedEx = 64.0f;

int32_t Flag(bool ok) {
  return ok ? 1 : 0;
}

}  // namespace

extern "C" {

int32_t TKL_SetPlaySpeedEx(int32_t h, float speed) {
  const auto p = tkl::FindPlayer(h);
  return Flag(p && p->SetSpeed(speed, kMaxSpeedEx));
}

int32_t TKL_FileSetBackward(int32_t h, int32_t backward) {
  const auto p = tkl::FindPlayer(h);
  // The result is that of WithFile, not of SetBackward, whose outcome is not seen here.
  return Flag(p && p->WithFile([&](tkl::FileSession& f) { f.SetBackward(backward != 0); }));
}

int32_t TKL_FileGetBackward(int32_t h) {
  const auto p = tkl::FindPlayer(h);
  bool backward = false;
  // Without a player, or when the lambda does not run, `backward` stays false and 0 is returned.
  if (p) p->WithFile([&](tkl::FileSession& f) { backward = f.Backward(); });
  return Flag(backward);
}

int32_t TKL_FileSetEveryFrame(int32_t h, int32_t on) {
  const auto p = tkl::FindPlayer(h);
  return Flag(p && p->SetEveryFrame(on != 0));
}

int32_t TKL_FileGetStats(int32_t h, TKL_FileStats* stats) {
  const auto p = tkl::FindPlayer(h);
  // Unlike TKL_GetLiveStats, the whole struct is required; `size` itself is never written back.
  if (!p || stats == nullptr || stats->size < sizeof(TKL_FileStats)) return 0;
  return Flag(p->WithFile([&](tkl::FileSession& f) {
    const tkl::FileSession::Stats s = f.GetStats();
    stats->indexComplete = s.indexComplete ? 1 : 0;
    stats->indexedBytes = s.indexedBytes;
    // The file size comes from the index, not from the session's statistics.
    stats->fileBytes = f.Index().FileSize();
    stats->bytesRead = s.bytesRead;
    stats->framesDecoded = s.framesDecoded;
    stats->framesShown = s.framesShown;
    stats->decodeLevel = static_cast<uint32_t>(s.level);
    stats->decoderThreads = static_cast<uint32_t>(s.decoderThreads);
    stats->cachedBytes = s.cachedBytes;
  }));
}

}  // extern "C"
