// Wrapping an existing video file as a recording without re-encoding: its H.264 or H.265
// stream is copied as it is (profile, entropy coding, deblocking, B-frames, GOP), our stream
// header is put in front, and the body is an MPEG transport stream. AAC and MP2 sound is
// copied too; any other sound is converted to AAC. Benchmarks use it to measure the streams
// cameras really send instead of our cheap test picture.
#pragma once

#include <filesystem>
#include <string>

namespace mediasource {

struct RemuxOptions {
  std::filesystem::path input;
  std::filesystem::path output;
  double seconds = 0;   // stream time to take from the start; 0 = all of it
  bool withAudio = true;
};

// False with the reason (FFmpeg's text where there is one) in `error`; a partly written
// output is removed.
bool RemuxToRecording(const RemuxOptions& options, std::string* error);

}  // namespace mediasource
