/*
 * Softens the luma plane of an 8-bit planar frame in place with a separable 5-tap blur weighted 1
 * 4 6 4 1 over 16, first along every row, then down every column. Chroma planes are left
 * untouched.
 */
#include "tkl_player/smoothing_filter.h"

#include <cstdint>
#include <vector>

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace tkl {
namespace {

// Blurs `n` samples `step` apart, reading from a copy so that the pass is not recursive.
void BlurLine(uint8_t* p, int n, int step, std::vector<uint8_t>& tmp) {
  tmp.resize(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) tmp[static_cast<size_t>(i)] = p[i * step];
  auto at = [&](int i) -> int {
    if (i < 0) i = 0;
    if (i >= n) i = n - 1;
    return tmp[static_cast<size_t>(i)];
  };
  for (int i = 0; i < n; ++i) {
    // Samples past either end repeat the edge sample; the weights sum to 16 and +8 rounds, so a
    // flat 100 stays 100 ((1600 + 8) >> 4).
    const int v = at(i - 2) + 4 * at(i - 1) + 6 * at(i) + 4 * at(i + 1) + at(i + 2);
    p[i * step] = static_cast<uint8_t>((v + 8) >> 4);
  }
}

}  // namespace

bool SmoothLuma(AVFrame* frame) {
  const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame->format));
  // RGB, packed or deeper-than-8-bit formats return false and the frame is left as it was.
  if (d == nullptr || (d->flags & AV_PIX_FMT_FLAG_RGB) || !(d->flags & AV_PIX_FMT_FLAG_PLANAR) ||
      d->comp[0].depth != 8 || frame->data[0] == nullptr)
    return false;
  std::vector<uint8_t> tmp;
  uint8_t* y = frame->data[0];
  const int stride = frame->linesize[0];
  for (int r = 0; r < frame->height; ++r) BlurLine(y + r * stride, frame->width, 1, tmp);
  for (int c = 0; c < frame->width; ++c) BlurLine(y + c, frame->height, stride, tmp);
  return true;
}

}  // namespace tkl
