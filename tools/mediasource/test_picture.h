// The generated test picture: a pattern that moves with the view offset, a bar that moves
// with time, the channel number, the stream time (HH:MM:SS.ff) and the frame counter.
#pragma once

#include <cstdint>

extern "C" {
#include <libavutil/frame.h>
}

namespace mediasource {

// Where the camera looks: pan (x), tilt (y) in pixels, zoom in steps (each step 10 % closer).
struct ViewOffset {
  int x = 0;
  int y = 0;
  int zoom = 0;
};

// Draws frame `frameNumber` of channel `channel` into a writable YUV 4:2:0 frame.
void DrawTestPicture(AVFrame* frame, int channel, int64_t frameNumber, int fps,
                     const ViewOffset& view);

}  // namespace mediasource
