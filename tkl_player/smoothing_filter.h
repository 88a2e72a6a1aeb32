// The post filter behind smoothing level 4: a separable 5-tap blur ([1 4 6 4 1] / 16) of the
// luma plane, which visibly softens block edges and noise. Works in place on 8-bit planar
// YUV pictures; other formats are left as they are.
#pragma once

extern "C" {
#include <libavutil/frame.h>
}

namespace tkl {

// The frame must be writable. Returns false when the format is not one it handles.
bool SmoothLuma(AVFrame* frame);

}  // namespace tkl
