// Media made at test time with the media source, and what ffprobe says about it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/mediasource/media_source.h"

namespace media_test {

// Writes a recording (header + transport stream) of `seconds` into `dir`.
std::filesystem::path MakeRecording(const std::filesystem::path& dir, const std::string& name,
                                    const mediasource::SourceConfig& config, double seconds);

struct ProbedVideo {
  int frames = 0;                      // decoded frames
  double durationSeconds = 0;          // of the video stream
  std::vector<uint64_t> keyPositions;  // byte offsets in the body of key-frame packets
};

// ffprobe on the transport stream body of a recording (the header cut off).
ProbedVideo Probe(const std::filesystem::path& recording);

std::vector<uint8_t> ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const uint8_t* data, size_t size);

}  // namespace media_test
