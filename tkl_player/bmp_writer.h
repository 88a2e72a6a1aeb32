// Writes a picture as an uncompressed 24-bit BMP file (bottom-up rows, padded to 4 bytes).
#pragma once

#include <filesystem>

extern "C" {
#include <libavutil/frame.h>
}

namespace tkl {

// Converts `frame` at its own size; false when the conversion or the write fails.
bool WriteBmp24(const AVFrame* frame, const std::filesystem::path& path);

}  // namespace tkl
