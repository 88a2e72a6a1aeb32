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

#ifdef __cplusplus
}
#endif

#endif /* TKL_PLAYER_EXT_H */
