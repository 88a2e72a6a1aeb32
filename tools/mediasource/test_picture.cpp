#include "tools/mediasource/test_picture.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "tools/mediasource/glyphs.h"

namespace mediasource {
namespace {

void FillRect(uint8_t* plane, int stride, int w, int h, int x0, int y0, int x1, int y1, uint8_t v) {
  x0 = std::clamp(x0, 0, w);
  x1 = std::clamp(x1, 0, w);
  y0 = std::clamp(y0, 0, h);
  y1 = std::clamp(y1, 0, h);
  for (int y = y0; y < y1; ++y)
    std::memset(plane + y * stride + x0, v, static_cast<size_t>(x1 - x0));
}

}  // namespace

void DrawTestPicture(AVFrame* frame, int channel, int64_t frameNumber, int fps,
                     const ViewOffset& view) {
  const int w = frame->width;
  const int h = frame->height;
  uint8_t* yp = frame->data[0];
  const int ys = frame->linesize[0];
  // Zoom as a fixed-point scale of the pattern: 256 = 1.0, each step 10 % closer.
  int scale = 256;
  for (int i = 0; i < std::clamp(view.zoom, -10, 20); ++i) scale = scale * 10 / 11;
  for (int i = 0; i > std::clamp(view.zoom, -10, 20); --i) scale = scale * 11 / 10;

  // Luma: a checkerboard with a soft gradient, in world coordinates that the view moves.
  for (int y = 0; y < h; ++y) {
    const int wy = ((y - h / 2) * scale >> 8) + view.y + h / 2;
    uint8_t* row = yp + y * ys;
    for (int x = 0; x < w; ++x) {
      const int wx = ((x - w / 2) * scale >> 8) + view.x + w / 2;
      const bool dark = (((wx >> 5) ^ (wy >> 5)) & 1) != 0;
      row[x] = static_cast<uint8_t>((dark ? 60 : 150) + ((wx + wy) & 63));
    }
  }
  // Chroma: colour bands across the world, also moved by the view.
  for (int plane = 1; plane <= 2; ++plane) {
    uint8_t* cp = frame->data[plane];
    const int cs = frame->linesize[plane];
    for (int y = 0; y < (h + 1) / 2; ++y)
      for (int x = 0; x < (w + 1) / 2; ++x) {
        const int wx = (((2 * x - w / 2) * scale) >> 8) + view.x + w / 2;
        const int band = (wx / 64) & 7;
        cp[y * cs + x] = static_cast<uint8_t>(plane == 1 ? 64 + band * 16 : 192 - band * 16);
      }
  }
  // A bar that crosses the picture once every four seconds shows motion.
  const int period = std::max(1, fps * 4);
  const int barX = static_cast<int>((frameNumber % period) * w / period);
  FillRect(yp, ys, w, h, barX, 0, barX + std::max(2, w / 40), h, 235);

  // Text: channel top left, stream time and frame counter at the bottom, on black boxes.
  const int s = std::max(1, h / 96);
  const int big = 2 * s;
  char text[64];
  std::snprintf(text, sizeof text, "CH%02d", channel);
  const int lineH = kGlyphHeight * big;
  FillRect(yp, ys, w, h, 0, 0, 4 * (kGlyphWidth + 1) * big + 2 * s, lineH + 2 * s, 16);
  DrawText(yp, ys, w, h, s, s, big, text, 235);

  const int64_t secs = frameNumber / std::max(1, fps);
  std::snprintf(text, sizeof text, "%02d:%02d:%02d.%02d #%06lld", static_cast<int>(secs / 3600),
                static_cast<int>(secs / 60 % 60), static_cast<int>(secs % 60),
                static_cast<int>(frameNumber % std::max(1, fps)),
                static_cast<long long>(frameNumber));
  const int textW = static_cast<int>(std::strlen(text)) * (kGlyphWidth + 1) * s;
  const int top = h - kGlyphHeight * s - 3 * s;
  FillRect(yp, ys, w, h, 0, top, textW + 2 * s, h, 16);
  DrawText(yp, ys, w, h, s, top + s, s, text, 235);
}

}  // namespace mediasource
