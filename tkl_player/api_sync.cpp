// The synchronized-playback functions of TKL_PlayerExt.h.
#include "tkl_player/TKL_PlayerExt.h"
#include "tkl_player/handle_table.h"
#include "tkl_player/sync_clock.h"

extern "C" {

int32_t TKL_ClockCreate(void) {
  return tkl::CreateClock();
}

int32_t TKL_ClockRelease(int32_t clock) {
  return tkl::ReleaseClock(clock) ? 1 : 0;
}

int32_t TKL_ClockSet(int32_t clock, int64_t ms, float rate, int32_t running) {
  auto c = tkl::FindClock(clock);
  // The tolerance lets float values such as 0.1f and 9.0f pass; a NaN rate fails, since every
  // comparison with it is false.
  if (!c || !(rate >= 0.1f - 1e-6f && rate <= 9.0f + 1e-6f)) return 0;
  c->Set(ms, rate, running != 0);
  return 1;
}

int32_t TKL_ClockGet(int32_t clock, int64_t* ms) {
  auto c = tkl::FindClock(clock);
  if (!c || ms == nullptr) return 0;
  *ms = c->NowMs();
  return 1;
}

int32_t TKL_FileFollowClock(int32_t h, int32_t clock, int64_t firstFrameMs, int64_t fromMs,
                            int64_t toMs) {
  auto p = tkl::FindPlayer(h);
  if (!p) return 0;
  // A negative clock stops following without any range checks, passing a null clock and an empty
  // range.
  if (clock < 0) return p->FollowClock(nullptr, {}) ? 1 : 0;
  auto c = tkl::FindClock(clock);
  // An empty or reversed range fails; fromMs 5000 with toMs 5000 is refused.
  if (!c || toMs <= fromMs) return 0;
  return p->FollowClock(std::move(c), {firstFrameMs, fromMs, toMs}) ? 1 : 0;
}

int32_t TKL_FileGetShownTime(int32_t h, int64_t* ms) {
  auto p = tkl::FindPlayer(h);
  if (!p || ms == nullptr) return 0;
  std::optional<int64_t> shown;
  // `shown` stays empty when the lambda is not run or ShownMs gives nothing, and then 0 is
  // returned without writing *ms.
  p->WithFollower([&](tkl::ClockFollower& f) { shown = f.ShownMs(); });
  if (!shown) return 0;
  *ms = *shown;
  return 1;
}

int32_t TKL_FileGetFrameTime(int32_t h, int64_t ms, int32_t which, int64_t* frameMs) {
  auto p = tkl::FindPlayer(h);
  // `which` is checked against the TKL_FRAME_* range before it is cast to FrameQuery.
  if (!p || frameMs == nullptr || which < TKL_FRAME_PREVIOUS || which > TKL_FRAME_LAST) return 0;
  std::optional<int64_t> t;
  p->WithFollower(
      [&](tkl::ClockFollower& f) { t = f.FrameTime(ms, static_cast<tkl::FrameQuery>(which)); });
  if (!t) return 0;
  *frameMs = *t;
  return 1;
}

int32_t TKL_DetachVideoWindow(int32_t h) {
  auto p = tkl::FindPlayer(h);
  if (!p) return 0;
  // Any found handle returns 1, whatever DetachWindow finds.
  p->DetachWindow();
  return 1;
}

}  // extern "C"
