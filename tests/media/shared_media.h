// Recordings shared by the media tests, made once per test binary in a temporary folder.
#pragma once

#include <filesystem>

namespace media_test {

struct SharedMedia {
  std::filesystem::path dir;
  std::filesystem::path video;  // 4 s CIF, 25 fps, a key frame every 25 frames, no sound
  std::filesystem::path aac;    // 2 s with an AAC tone
  std::filesystem::path mp2;    // 2 s with an MP2 tone
};

const SharedMedia& Media();

}  // namespace media_test
