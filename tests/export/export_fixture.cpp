/*
 * Provides the export tests' shared fixture and the helpers that read media files through ffprobe.
 * Each ExportTest makes its own temporary folder in its constructor and removes it, with its
 * contents, in its destructor. MakeRecording writes media-source recordings into that folder. The
 * free functions run ffprobe through RunCommand on a path passed through Quote and parse its CSV
 * output: VideoPackets gives one Packet per video packet, StreamEntry gives one field of the first
 * matching stream, and ProbeErrors gives only the error text.
 */
#include "tests/export/export_fixture.h"

#include <cstdlib>
#include <sstream>

#include "tests/support/run_command.h"

extern "C" {
#include <libavutil/log.h>
}

namespace export_test {

using testing_support::RunCommand;

ExportTest::ExportTest() {
  // The demuxer's complaints about the bad recordings the tests feed it.
  av_log_set_level(AV_LOG_FATAL);
  // mkdtemp replaces the trailing XXXXXX in place, so the template must be a writable array, not a
  // string literal.
  char tmpl[] = "/tmp/export_test_XXXXXX";
  dir_ = ::mkdtemp(tmpl);
}

ExportTest::~ExportTest() {
  // The error_code overload keeps the destructor from throwing if removal fails.
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

std::filesystem::path ExportTest::MakeRecording(const std::string& path, double seconds,
                                                mediasource::Audio audio, int gopFrames,
                                                common::VideoCodec codec) {
  const std::filesystem::path p = dir_ / path;
  std::filesystem::create_directories(p.parent_path());
  mediasource::SourceConfig c;
  c.audio = audio;
  c.gopFrames = gopFrames;
  c.codec = codec;
  std::string error;
  // EXPECT rather than ASSERT: a failed write marks the test failed but still returns the path.
  EXPECT_TRUE(mediasource::WriteRecording(c, seconds, p, &error)) << error;
  return p;
}

std::vector<std::string> ExportTest::FilesIn(const std::filesystem::path& folder) const {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    names.push_back(e.path().filename().string());
  // Sorted because directory_iteration order is unspecified, so tests can compare against a fixed
  // list.
  std::sort(names.begin(), names.end());
  return names;
}

std::string Quote(const std::filesystem::path& p) {
  std::string q = "'";
  // Each single quote becomes '\'' (close, escaped quote, reopen); for example, it's becomes
  // 'it'\''s'.
  for (char c : p.string()) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::vector<Packet> VideoPackets(const std::filesystem::path& file, bool recording) {
  // For a recording, ffprobe starts 1024 bytes in, past the header, but the pos values it reports
  // still count those bytes.
  const std::string out =
      RunCommand(std::string("ffprobe -v error ") + (recording ? "-skip_initial_bytes 1024 " : "") +
                 "-select_streams v -show_entries packet=pts,flags,pos -of csv=p=0 " + Quote(file));
  std::vector<Packet> packets;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    Packet p;
    std::istringstream fields(line);
    std::string pts, pos, flags;
    std::getline(fields, pts, ',');
    std::getline(fields, pos, ',');
    std::getline(fields, flags, ',');
    // Packets with no time stamp are dropped, so a packet's index in the result may differ from
    // its index in the file.
    if (pts.empty() || pts == "N/A") continue;
    p.pts = std::stoll(pts);
    p.pos = pos.empty() || pos == "N/A" ? -1 : std::stoll(pos);
    // ffprobe's flags field starts with K for a key frame.
    p.key = !flags.empty() && flags[0] == 'K';
    packets.push_back(p);
  }
  return packets;
}

std::string StreamEntry(const std::filesystem::path& file, const char* stream, const char* entry) {
  std::string out = RunCommand(std::string("ffprobe -v error -select_streams ") + stream +
                               " -show_entries stream=" + entry + " -of csv=p=0 " + Quote(file));
  // A transport stream lists its streams twice (in its program and on their own).
  out = out.substr(0, out.find('\n'));
  while (!out.empty() && out.back() == ',') out.pop_back();
  return out;
}

std::string ProbeErrors(const std::filesystem::path& file) {
  // The redirections apply left to right: stderr goes to the captured pipe, then stdout goes to
  // /dev/null, so only the error text is returned.
  return RunCommand("ffprobe -v error -show_packets -show_streams -show_format " + Quote(file) +
                    " 2>&1 >/dev/null");
}

}  // namespace export_test
