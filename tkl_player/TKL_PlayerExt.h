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

/* ---- file mode: speeds beyond 9x, playing backwards, decoding state (api_trick.cpp) */

/* Like RODIVODOD_SetPlaySpeed, for 0.1 .. 64.0 (other values fail). Above 9.0 only key frames
 * are shown. At any speed the position advances at that rate: when decoding every picture
 * cannot keep up, fewer are decoded (first those no other picture refers to, then all but the
 * key frames) and all again when it can. */
TKL_API int32_t TKL_SetPlaySpeedEx(int32_t h, float speed);
/* 1: the file plays backwards from the picture on screen (RODIVODOD_Play starts or resumes in
 * that direction; at the first picture it pauses), 0: forwards. Every picture is shown up to
 * 1.0x, key frames only above. A newly opened file plays forwards. */
TKL_API int32_t TKL_FileSetBackward(int32_t h, int32_t backward);
/* 1 when the open file plays backwards, 0 forwards or without a file. */
TKL_API int32_t TKL_FileGetBackward(int32_t h);
/* 1: every picture is decoded and shown, even when that is slower than the speed (checks,
 * frame-by-frame work); 0, the default: the position keeps the speed. Kept across files. */
TKL_API int32_t TKL_FileSetEveryFrame(int32_t h, int32_t on);

typedef struct TKL_FileStats {
  uint32_t size;          /* the caller sets sizeof(TKL_FileStats) */
  uint32_t indexComplete; /* 1 once every frame and key frame of the file is indexed */
  uint64_t indexedBytes;  /* bytes of the file indexed so far */
  uint64_t fileBytes;
  uint64_t bytesRead; /* by opening, indexing and decoding */
  uint64_t framesDecoded;
  uint64_t framesShown;
  uint32_t decodeLevel; /* 0 every picture, 1 pictures others refer to, 2 key frames only */
  uint32_t decoderThreads;
  uint64_t cachedBytes; /* decoded pictures kept for stepping back and playing backwards */
} TKL_FileStats;
/* Fills `stats` (its `size` first) for the open file; 0 without one. */
TKL_API int32_t TKL_FileGetStats(int32_t h, TKL_FileStats* stats);

/* ---- live view: the pane's role on the wall, and what a live pane shows
 *
 * In data-driven stream mode the time from the arrival of stream data to its picture on the
 * window is bounded: a decoder that falls behind drops its backlog for the next key frame.
 * Under load, all live panes of the process decode more cheaply in steps (0 full; 1 without
 * the loop filter, for panes at most half the picture's width and height; 2 reference frames
 * only; 3 key frames only), stepping back one step at a time when the load falls. A pane that
 * is not shown (0 x 0) decodes key frames only. */

#define TKL_VIEW_NORMAL 0      /* an ordinary pane of the wall */
#define TKL_VIEW_SELECTED 1    /* the selected pane */
#define TKL_VIEW_FULL_SCREEN 2 /* the pane zoomed over the wall, or the full-screen view */
/* What a video window is on the wall. The selected and full-screen panes keep full quality
 * as long as any pane does. The role belongs to the window, so a pane keeps it across
 * connections; set a window back to TKL_VIEW_NORMAL before destroying it. Returns 0 for a
 * null window or an unknown role. */
TKL_API int32_t TKL_SetWindowViewRole(void* window, int32_t role);
/* The role last set for a window (TKL_VIEW_NORMAL for any other). */
TKL_API int32_t TKL_GetWindowViewRole(void* window);

typedef struct TKL_LiveStats {
  uint32_t size; /* set by the caller to sizeof(TKL_LiveStats) */
  int32_t step;  /* the decoding step now, 0 .. 3 */
  uint64_t picturesArrived; /* video pictures received */
  uint64_t picturesShown;
  /* Arrived and not shown: the sum of the four below. Pictures before the stream's first key
   * frame (a stream joined in the middle of a group) are in none of them. */
  uint64_t picturesDropped;
  uint64_t droppedForDelay;   /* with a backlog, for the delay bound */
  uint64_t droppedByStep;     /* left out by the decoding step (and the few the decoder
                                 refused as damaged) */
  uint64_t droppedAfterLoss;  /* waiting for a key frame after lost or damaged data */
  uint64_t droppedNotShown;   /* decoded while catching up and replaced at once */
  uint64_t backlogSkips;      /* times a backlog was dropped */
  uint64_t bytesLost;         /* refused because the stream's queue was full */
  double picturesPerSecond;   /* shown, over the last two seconds */
  int32_t delayMs;     /* arrival of the last picture shown to its hand-over; -1 none yet */
  int32_t maxDelayMs;  /* the largest of the last 30 seconds; -1 none */
  int32_t pressure;    /* the process's load, 0 .. 6 (4 .. 6 reach the selected pane) */
  int32_t reserved;
} TKL_LiveStats;
/* The open live stream's figures into *stats (stats->size bytes of it at most). Returns 0
 * when h has no stream open or stats is null or too small for the first two fields. */
TKL_API int32_t TKL_GetLiveStats(int32_t h, TKL_LiveStats* stats);

#ifdef __cplusplus
}
#endif

#endif /* TKL_PLAYER_EXT_H */
