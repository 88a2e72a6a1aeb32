/* TKL_Player: the media library of both modules. A player is a signed 32-bit handle;
 * every call with a negative, unknown or released handle has no effect and returns the
 * failure value (0, or a negative handle from RODIVODOD_CreatePlayer). Handles are
 * process-wide and thread-safe: one thread may set the window or the sound while another
 * feeds the stream. Times are unsigned milliseconds; window handles are platform::Window*
 * (platform/window.h) passed as void*. The stream format is in docs/stream-format.md. */
#ifndef TKL_PLAYER_H
#define TKL_PLAYER_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TKL_API __attribute__((visibility("default")))

/* Message posted to the end-notify window at the end of a file; wParam = the handle. */
#define TKL_WM_FILE_END 0x0900

TKL_API int32_t RODIVODOD_CreatePlayer(int32_t a, int32_t b); /* (5, 0); < 0 = failure */
TKL_API int32_t RODIVODOD_ReleasePlayer(int32_t h);
TKL_API int32_t RODIVODOD_SetDisplayMode(int32_t h, int32_t a, int32_t b);
TKL_API int32_t RODIVODOD_SetVideoWindow(int32_t h, void* window, int32_t a);
TKL_API int32_t RODIVODOD_GetMediaStreamType(int32_t h); /* 1 = no sound */
TKL_API int32_t RODIVODOD_EnableAudio(int32_t h, int32_t on);
/* 0.1 .. 9.0 (other values fail). Sound is heard only at 1.0; at any other speed it is muted
 * and comes back when the speed returns to 1.0. */
TKL_API int32_t RODIVODOD_SetPlaySpeed(int32_t h, float speed);
TKL_API int32_t RODIVODOD_Play(int32_t h);
TKL_API int32_t RODIVODOD_Pause(int32_t h);
TKL_API int32_t RODIVODOD_SetPostFilter(int32_t h, int32_t filter); /* 4 = smoothing, 0 = off */
/* Writes the picture last shown, at its native size, as a 24-bit BMP; 0 when there is no
 * picture or the file cannot be written. */
TKL_API int32_t RODIVODOD_CaptureBitmap(int32_t h, const char* path, int32_t a);

/* File mode. Paths are Windows-style GBK paths on the prefix's drives. */
TKL_API int32_t RODIVODOD_FileOpen(int32_t h, const char* path);
TKL_API int32_t RODIVODOD_FileClose(int32_t h);
TKL_API int32_t RODIVODOD_FileSetEndNotify(int32_t h, void* window, uint32_t message, int32_t a);
TKL_API uint32_t RODIVODOD_FileGetTotalTime(int32_t h);
TKL_API uint32_t RODIVODOD_FileGetPlayedTime(int32_t h);
TKL_API uint32_t RODIVODOD_FileGetTotalFrame(int32_t h);
TKL_API uint32_t RODIVODOD_FileGetPlayedFrame(int32_t h);
TKL_API int32_t RODIVODOD_FileStepPlay(int32_t h, int32_t forward);
TKL_API int32_t RODIVODOD_FileSetPlayTime(int32_t h, uint32_t ms);
/* Byte offsets in the file (header included) of the key frame at or before the frame on
 * screen, and of the first key frame after it (the file size when there is none). */
TKL_API int32_t RODIVODOD_GetKeyFramePos(int32_t h, uint32_t* pos);
TKL_API int32_t RODIVODOD_GetNextKeyFramePos(int32_t h, uint32_t* pos);

/* Stream mode. StreamWriteToBuf takes the body in pieces of any size; it never blocks, and
 * returns 0 when the piece was dropped because the player's queue (4 MiB) is full. */
TKL_API int32_t RODIVODOD_StreamOpen(int32_t h, const uint8_t* header, int32_t size,
                                     int32_t bufferSize);
TKL_API int32_t RODIVODOD_StreamEnableDataDriven(int32_t h, int32_t on);
TKL_API int32_t RODIVODOD_StreamWriteToBuf(int32_t h, const uint8_t* data, int32_t size, int32_t a,
                                           int32_t b, int32_t c);

#ifdef __cplusplus
}
#endif

#endif /* TKL_PLAYER_H */
