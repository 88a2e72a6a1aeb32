// Runs a shell command (ffprobe, ffmpeg) and returns what it wrote to standard output.
#pragma once

#include <string>

namespace testing_support {

std::string RunCommand(const std::string& command);

}  // namespace testing_support
