// Recordings whose pictures carry their own number: sixteen vertical stripes, white for a
// set bit and black for a clear one (bit 0 on the left), made with ffmpeg at test time and
// wrapped in the stream header. A picture read back from any window tells which frame it is.
#pragma once

#include <filesystem>
#include <string>

#include "platform/window.h"

namespace timeline_test {

inline constexpr int kCodedWidth = 160;
inline constexpr int kCodedHeight = 120;

// Writes a recording of `seconds` at 25 fps (a key frame every `gop` pictures) whose frames
// are numbered from `firstNumber`; fails the test when ffmpeg fails.
void MakeCodedRecording(const std::filesystem::path& host, int firstNumber, double seconds,
                        int gop = 25);

// The number a picture carries (scaled to any size), -1 when the stripes do not read.
int ReadNumber(const platform::VideoFrame& frame);

}  // namespace timeline_test
