/*
 * Makes recordings for media tests and reads them back. MakeRecording writes one through the media
 * source, and ReadFile and WriteFile move whole files as bytes. Probe copies everything after the
 * first 1024 bytes (the header) into a temporary .ts next to the recording, runs ffprobe on it
 * twice, and parses the text output into a ProbedVideo.
 */
#include "tests/media/media_files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "tests/support/run_command.h"

namespace media_test {

std::filesystem::path MakeRecording(const std::filesystem::path& dir, const std::string& name,
                                    const mediasource::SourceConfig& config, double seconds) {
  const auto path = dir / name;
  std::string error;
  // EXPECT rather than ASSERT: a failed write is reported with its error, but the path is still
  // returned.
  EXPECT_TRUE(mediasource::WriteRecording(config, seconds, path, &error)) << error;
  return path;
}

std::vector<uint8_t> ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::filesystem::path& path, const uint8_t* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

ProbedVideo Probe(const std::filesystem::path& recording) {
  const std::vector<uint8_t> bytes = ReadFile(recording);
  const auto body = recording.string() + ".body.ts";
  // ffprobe sees only the body, so keyPositions are offsets in the body; callers add 1024 to match
  // positions in the recording.
  WriteFile(body, bytes.data() + 1024, bytes.size() - 1024);
  ProbedVideo v;
  {
    std::istringstream in(testing_support::RunCommand(
        "ffprobe -v error -select_streams v:0 -count_frames -show_entries "
        "stream=nb_read_frames,duration -of default=nw=1 '" +
        body + "'"));
    std::string line;
    while (std::getline(in, line)) {
      if (line.rfind("nb_read_frames=", 0) == 0) v.frames = std::stoi(line.substr(15));
      if (line.rfind("duration=", 0) == 0) v.durationSeconds = std::stod(line.substr(9));
    }
  }
  {
    std::istringstream in(
        testing_support::RunCommand("ffprobe -v error -select_streams v:0 -show_entries "
                                    "packet=pos,flags -of csv=p=0 '" +
                                    body + "'"));
    std::string line;
    while (std::getline(in, line)) {
      const auto comma = line.find(',');
      if (comma == std::string::npos) continue;
      // A csv line such as "5640,K__" marks a key frame at body offset 5640; only the flags after
      // the comma are searched for K.
      if (line.find('K', comma) != std::string::npos)
        v.keyPositions.push_back(std::stoull(line.substr(0, comma)));
    }
  }
  std::filesystem::remove(body);
  return v;
}

}  // namespace media_test
