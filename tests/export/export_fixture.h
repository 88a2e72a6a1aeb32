// What the export tests share: recordings made at test time with the media source in a
// temporary folder, and ffprobe's view of a recording's or an MP4's packets.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/mediasource/media_source.h"

namespace export_test {

class ExportTest : public ::testing::Test {
 protected:
  ExportTest();
  ~ExportTest() override;

  // A recording of `seconds` at `path` (relative to the test folder; folders are made).
  std::filesystem::path MakeRecording(const std::string& path, double seconds,
                                      mediasource::Audio audio = mediasource::Audio::kNone,
                                      int gopFrames = 25,
                                      common::VideoCodec codec = common::VideoCodec::kH264);
  std::filesystem::path Path(const std::string& relative) const { return dir_ / relative; }
  // Every file in the test folder's top level (to see that nothing was left behind).
  std::vector<std::string> FilesIn(const std::filesystem::path& folder) const;

  std::filesystem::path dir_;
};

struct Packet {
  int64_t pts = 0;  // 90 kHz
  bool key = false;
  int64_t pos = -1;  // byte offset in the file ffprobe read
};

// Video packets of an MP4, or of a recording's transport stream (the header skipped; pos is
// the offset in the file, header counted, of the packet where the frame's PES begins).
std::vector<Packet> VideoPackets(const std::filesystem::path& file, bool recording);
// One stream's entry ("codec_name", "duration", "sample_rate", ...) as ffprobe shows it.
std::string StreamEntry(const std::filesystem::path& file, const char* stream, const char* entry);
// What ffprobe writes to standard error while reading every packet (empty = no error).
std::string ProbeErrors(const std::filesystem::path& file);
// The shell's quoting of a path.
std::string Quote(const std::filesystem::path& p);

}  // namespace export_test
