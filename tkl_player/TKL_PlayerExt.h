/* TKL_Player's own functions beyond the RODIVODOD_* interface: what later features of the
 * live view and playback need (codec query, trick play, synchronized playback, statistics).
 * Same conventions as TKL_Player.h: a negative, unknown or released handle has no effect and
 * gives the failure value. Each feature keeps its functions in a section of its own here and
 * its code in a source file of its own (tkl_player/api_*.cpp). */
#ifndef TKL_PLAYER_EXT_H
#define TKL_PLAYER_EXT_H

#include "tkl_player/TKL_Player.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- stream description */

#define TKL_CODEC_H264 1
#define TKL_CODEC_H265 2
/* Video codec of the open stream or file (TKL_CODEC_*), 0 when nothing is open. */
TKL_API int32_t TKL_GetVideoCodec(int32_t h);

/* ---- synchronized playback (the timeline's panes) */

/* A master clock: a time in milliseconds that stands still, or runs at `rate` (0.1 .. 9.0)
 * from the moment it is set. Clocks have handles of their own (not players'). */
TKL_API int32_t TKL_ClockCreate(void); /* < 0 = failure */
TKL_API int32_t TKL_ClockRelease(int32_t clock);
TKL_API int32_t TKL_ClockSet(int32_t clock, int64_t ms, float rate, int32_t running);
TKL_API int32_t TKL_ClockGet(int32_t clock, int64_t* ms);

/* The open file follows `clock`: at every moment its window shows the frame whose time is
 * the latest not after the clock, waiting when ahead and dropping frames when behind (it
 * never plays by its own timing). The file's first frame (its first key frame) is at clock
 * time `firstFrameMs`, the others at their time stamps from it; frames are shown only while
 * the clock is in [fromMs, toMs), so that two players can share a window end to end. A
 * negative clock stops following and leaves the picture. While a file follows a clock its
 * own play, pause, step and seek must not be used. */
TKL_API int32_t TKL_FileFollowClock(int32_t h, int32_t clock, int64_t firstFrameMs,
                                    int64_t fromMs, int64_t toMs);
/* Clock time of the picture a following player shows; 0 (failure) before its first. */
TKL_API int32_t TKL_FileGetShownTime(int32_t h, int64_t* ms);

#define TKL_FRAME_PREVIOUS (-1) /* the frame before the one shown at the time */
#define TKL_FRAME_AT 0          /* the frame shown at the time: the latest not after it */
#define TKL_FRAME_NEXT 1        /* the frame after the one shown at the time */
#define TKL_FRAME_FIRST 2
#define TKL_FRAME_LAST 3
/* Clock time of a frame of a following player's file, relative to clock time `ms`; 0 when
 * there is no such frame. */
TKL_API int32_t TKL_FileGetFrameTime(int32_t h, int64_t ms, int32_t which, int64_t* frameMs);
/* The player stops drawing into its window and leaves the picture there (the next player
 * of the same window takes over without a black frame). */
TKL_API int32_t TKL_DetachVideoWindow(int32_t h);

#ifdef __cplusplus
}
#endif

#endif /* TKL_PLAYER_EXT_H */
