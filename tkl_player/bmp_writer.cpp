/*
 * Turns a decoded frame into a 24-bit BMP file at the frame's own size. An swscale context
 * converts the frame's pixel format to BGR24 into a temporary top-down buffer, a 54-byte header is
 * filled in little-endian, and the rows are copied in reverse order behind it before the whole
 * file is written in one go.
 */
#include "tkl_player/bmp_writer.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <vector>

#include "tkl_player/av_ptr.h"

namespace tkl {
namespace {

void Put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

bool WriteBmp24(const AVFrame* frame, const std::filesystem::path& path) {
  const int w = frame->width;
  const int h = frame->height;
  if (w <= 0 || h <= 0) return false;
  // Source and destination sizes are equal, so the scaler only converts the pixel format, and
  // point sampling is enough.
  SwsPtr sws(sws_getContext(w, h, static_cast<AVPixelFormat>(frame->format), w, h, AV_PIX_FMT_BGR24,
                            SWS_POINT, nullptr, nullptr, nullptr));
  if (!sws) return false;
  // Each BMP row is rounded up to a multiple of 4 bytes; for w = 10, 30 + 3 = 33, masked with ~3,
  // gives 32.
  const uint32_t rowBytes = (static_cast<uint32_t>(w) * 3 + 3) & ~3u;
  const uint32_t imageBytes = rowBytes * static_cast<uint32_t>(h);
  // The 54 bytes are the 14-byte file header plus the 40-byte info header; the pixels follow
  // directly.
  std::vector<uint8_t> file(54 + size_t{imageBytes});
  file[0] = 'B';
  file[1] = 'M';
  Put32(file, 2, static_cast<uint32_t>(file.size()));
  Put32(file, 10, 54);  // pixel data offset
  Put32(file, 14, 40);  // BITMAPINFOHEADER
  Put32(file, 18, static_cast<uint32_t>(w));
  Put32(file, 22, static_cast<uint32_t>(h));  // positive: bottom-up
  Put16(file, 26, 1);                         // planes
  Put16(file, 28, 24);                        // bits per pixel
  Put32(file, 34, imageBytes);
  Put32(file, 38, 2835);  // 72 dpi
  Put32(file, 42, 2835);
  std::vector<uint8_t> rows(size_t{rowBytes} * static_cast<size_t>(h));
  uint8_t* dst[4] = {rows.data()};
  int dstStride[4] = {static_cast<int>(rowBytes)};
  // sws_scale returns the height of the slice it wrote; anything short of the full height fails
  // the write.
  if (sws_scale(sws.get(), frame->data, frame->linesize, 0, h, dst, dstStride) != h) return false;
  // Row 0 of the picture is the last row of the file.
  for (int r = 0; r < h; ++r)
    std::copy_n(rows.data() + size_t{rowBytes} * static_cast<size_t>(r), rowBytes,
                file.data() + 54 + size_t{rowBytes} * static_cast<size_t>(h - 1 - r));
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  // If the file could not be opened, the write does nothing and the flush reports failure, so
  // false is returned.
  return static_cast<bool>(out.flush());
}

}  // namespace tkl
